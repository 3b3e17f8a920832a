// The widget installer on the project's own layout, and on copies of it with
// a placeholder taken away.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "UiBinary.h"
#include "engine/QMByteBuffer.h"
#include "puzzle/Hud.h"
#include "render/QMSprite.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/HelpW.h"
#include "widgets/HudButtons.h"
#include "widgets/PivotButtonW.h"
#include "widgets/DecorWidgets.h"
#include "widgets/Installer.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapPanels.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/PopupOverlay.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/ScoreW.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"
#include "support/ProjectLayout.h"

using namespace uires;

namespace {

// Each call parses the bytes afresh and returns its own copy, so a test may edit the result
// without affecting the next one.
uic::UiFile projectLayout() { return uic::parseUiFile(projectUiBytes()); }

// Removes the first widget with the id, searching depth first, together with everything below it.
// The widget passed in is never a candidate itself, only its descendants are.
bool eraseWidget(uic::Widget& w, int id)
{
    for (auto it = w.children.begin(); it != w.children.end(); ++it) {
        if (it->id == id) {
            // Erasing invalidates the iterator, so the function returns at once. The callers up
            // the recursion stop as well when they see true, which limits a call to one removal.
            w.children.erase(it);
            return true;
        }
        if (eraseWidget(*it, id))
            return true;
    }
    return false;
}

// load() only loads the layout. Each test calls installGameWidgets() itself, since several edit
// the layout or register doors first, or expect the install to refuse.
class Installer : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The installed widgets come off while their placeholders still exist. The null pointer
        // afterwards lets a test call this itself before the framework calls it again.
        removeGameWidgets();
        delete uiResources;
        uiResources = nullptr;
    }
    // Loads the layout, edited first when asked, as the program's resource set.
    void load(const std::function<void(uic::UiFile&)>& edit = nullptr)
    {
        uic::UiFile ui = projectLayout();
        ASSERT_FALSE(ui.trees.empty()) << "the sample layout is not built";
        if (edit)
            edit(ui);
        std::vector<uint8_t> bytes = uic::writeUiFile(ui);
        QMByteBuffer stream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        // A set already loaded is not deleted here, so a test that loads twice has to free the
        // first one beforehand. The global is assigned before the check so that TearDown() can
        // release a set whose load failed.
        uiResources = new UIResourceSet();
        ASSERT_TRUE(uiResources->load(stream));
    }
    static int childCount(const UIwidget* w)
    {
        // Counts direct children only, so moving a whole group under a new widget changes the
        // count by the group's size.
        int n = 0;
        for (const UIwidget* c = w->firstChild; c; c = c->nextSibling)
            ++n;
        return n;
    }
    // Holds both after a removal and after a refused install. It does not look at the map's
    // panels, which the removal test checks for itself.
    static void expectSlotsEmpty()
    {
        EXPECT_EQ(hudScore, nullptr);
        EXPECT_EQ(hudTimer, nullptr);
        EXPECT_EQ(hudGoal, nullptr);
        EXPECT_EQ(hudPowerups[0], nullptr);
        EXPECT_EQ(hudPowerups[1], nullptr);
        EXPECT_EQ(mapPulseButton, nullptr);
        EXPECT_EQ(levelScreenButton, nullptr);
        EXPECT_EQ(profilePulseButton, nullptr);
        EXPECT_EQ(profileNameEdit, nullptr);
        EXPECT_EQ(sfxVolumeSlider, nullptr);
        EXPECT_EQ(ambientVolumeSlider, nullptr);
        EXPECT_EQ(streamVolumeSlider, nullptr);
        EXPECT_EQ(profilePhoto, nullptr);
        EXPECT_EQ(creditsScroller, nullptr);
        for (PivotButtonW* s : signButtons)
            EXPECT_EQ(s, nullptr);
        EXPECT_TRUE(leafGroupA.empty());
        EXPECT_TRUE(leafGroupB.empty());
    }
    RecordingRenderer renderer;
};

TEST_F(Installer, TheProjectLayoutTakesEveryWidgetAndRemovalGivesItBack)
{
    load();
    UIwidget* play = uiResources->widgetTrees.get(tree::TREE_MAP_PLAY);
    // Counted before the install, which moves these children onto the new button. The same number
    // is expected on the button while installed and back on the placeholder after removal.
    const int playChildren = childCount(play);
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    EXPECT_TRUE(gameWidgetsInstalled());

    // The slot has a more general type than the widget in it, so the cast also proves which class
    // the installer built.
    auto* timer = dynamic_cast<ScoreW*>(hudTimer);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->mode, 1);
    EXPECT_EQ(timer->count, 5);
    EXPECT_EQ(timer->separators, 32);
    EXPECT_EQ(timer->moduli[1], 6);
    EXPECT_FALSE(timer->rollForward);
    EXPECT_EQ(dynamic_cast<ScoreW*>(hudScore)->count, 8);
    EXPECT_EQ(dynamic_cast<ScoreW*>(hudGoal)->count, 3);
    ASSERT_NE(hudPowerups[0], nullptr);
    EXPECT_EQ(hudPowerups[0]->cost(), 10) << "the rainbow";
    EXPECT_EQ(hudPowerups[1]->cost(), 5);
    ASSERT_NE(mapPulseButton, nullptr);
    EXPECT_EQ(play->firstChild, mapPulseButton) << "the button took the placeholder's children";
    EXPECT_EQ(childCount(mapPulseButton), playChildren);

    UIwidget* nameText = uiResources->findWidget(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_BOX);
    ASSERT_NE(profileNameEdit, nullptr);
    // Here the placeholder is hidden and the edit field becomes its sibling. As a child of the
    // hidden text it would hang under a widget that is not visible.
    EXPECT_FALSE(nameText->isVisible());
    EXPECT_EQ(profileNameEdit->parent, nameText->parent);
    EXPECT_EQ(profileNameEdit->maxLength, 32);
    // A letter and a space may be typed into a profile name; a digit and a backslash may not.
    EXPECT_TRUE(profileNameEdit->isAllowedChar('Q'));
    EXPECT_TRUE(profileNameEdit->isAllowedChar(' '));
    EXPECT_FALSE(profileNameEdit->isAllowedChar('7'));
    EXPECT_FALSE(profileNameEdit->isAllowedChar('\\'));

    // Each slider sits on the placeholder whose id picks its release sound.
    const struct {
        EditVolumeW* slider;
        int id;
    } sliders[] = {{sfxVolumeSlider, wid::W_OPTIONS_SFX},
                   {ambientVolumeSlider, wid::W_OPTIONS_AMBIENT},
                   {streamVolumeSlider, wid::W_OPTIONS_MUSIC}};
    for (const auto& s : sliders) {
        ASSERT_NE(s.slider, nullptr) << s.id;
        EXPECT_EQ(s.slider->parent, uiResources->findWidget(tree::TREE_OPTIONS, s.id));
        // The slider has to be the first child, although the placeholder brings children of its
        // own.
        EXPECT_EQ(s.slider->parent->firstChild, s.slider) << "in front of the placeholder's children";
    }
    UIwidget* frame = uiResources->findWidgetPath(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME);
    ASSERT_NE(creditsScroller, nullptr);
    EXPECT_EQ(creditsScroller->parent, frame);
    ASSERT_NE(frame->clipRect, nullptr) << "the credits are clipped to their frame";
    // The clip must be as high as the frame, so that the scrolling credits do not show beyond its
    // edges.
    EXPECT_FLOAT_EQ(frame->clipRect->h, frame->h);
    ASSERT_NE(profilePhoto, nullptr);
    // The photo hangs one level deeper than the named widget, on that widget's first child.
    EXPECT_EQ(profilePhoto->parent,
              uiResources->findWidget(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO)->firstChild);
    // Every list entry and every character photo tints itself.
    auto hasChildOfType = [](UIwidget* w, int type) {
        // A missing widget counts as having no children, so a failed lookup gives false and a
        // failed expectation instead of a crash. Only direct children are searched.
        for (UIwidget* c = w ? w->firstChild : nullptr; c; c = c->nextSibling)
            if (c->getType() == type)
                return true;
        return false;
    };
    // The first and last rows and the row for a new profile stand for the whole list here. The
    // next test counts all six entries.
    for (int row : {wid::W_PROFILE_ROW_0, wid::W_PROFILE_ROW_4, wid::W_PROFILE_NEW_ROW})
        EXPECT_TRUE(hasChildOfType(uiResources->findWidget(tree::TREE_PROFILE_LIST, row), widgettype::HotProfileW))
            << row;
    for (int photo : {wid::W_PROFILE_PHOTO_0, wid::W_PROFILE_PHOTO_6})
        EXPECT_TRUE(hasChildOfType(uiResources->findWidget(tree::TREE_PROFILE_PHOTOS, photo)->firstChild,
                                   widgettype::HotPhotoW))
            << photo;

    // The map's badge, its level information and its twenty level buttons
    // are the install's, each on its placeholder.
    ASSERT_NE(MapPanels::badge, nullptr);
    EXPECT_EQ(MapPanels::badge->parent, uiResources->widgetTrees.get(tree::TREE_MAP_BADGE));
    ASSERT_NE(MapPanels::info, nullptr);
    EXPECT_EQ(MapPanels::info->parent, uiResources->widgetTrees.get(tree::TREE_LEVEL_INFO));
    // The level placeholders have consecutive ids, so button 7 must sit on W_MAP_LEVEL_0 + 7. An
    // id inserted between them would break this lookup.
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(MapShared::buttons[i], nullptr) << i;
        EXPECT_EQ(MapShared::buttons[i]->index, i);
        EXPECT_EQ(MapShared::buttons[i]->parent, uiResources->findWidget(tree::TREE_MAP, wid::W_MAP_LEVEL_0 + i));
    }
    // The options page grows its three buttons: the third is Cancel or
    // Quit level, as the sequence that brings the page in makes it.
    for (int id : {wid::W_OPTIONS_RESUME, wid::W_OPTIONS_CREDITS, wid::W_OPTIONS_CANCEL_QUIT})
        EXPECT_TRUE(hasChildOfType(uiResources->findWidget(tree::TREE_OPTIONS, id), widgettype::ButtonW)) << id;

    // The placeholder is remembered now because the removal clears sfxVolumeSlider, and with it
    // the way to reach the parent.
    UIwidget* sfxPlaceholder = sfxVolumeSlider->parent;
    // This count includes the slider, which is why one less is expected after the removal.
    const int sfxChildren = childCount(sfxPlaceholder);
    removeGameWidgets();
    expectSlotsEmpty();
    EXPECT_EQ(MapPanels::badge, nullptr);
    EXPECT_EQ(MapPanels::info, nullptr);
    EXPECT_FALSE(gameWidgetsInstalled());
    EXPECT_EQ(childCount(sfxPlaceholder), sfxChildren - 1) << "the slider left its placeholder";
    EXPECT_EQ(childCount(play), playChildren) << "the placeholder has its own children back";
    removeGameWidgets(); // a second call finds nothing to do
    expectSlotsEmpty();
}

// Every widget the installer builds on a placeholder starts on the rectangle
// {0, 0, placeholder w, placeholder h}, so it covers its placeholder exactly
// in its own coordinates and its hit box is the placeholder's size; and each
// reports its class's type, the base type 0 for the classes without one.
TEST_F(Installer, EveryWidgetBuiltOnAPlaceholderCoversItAndReportsItsType)
{
    load();
    ASSERT_TRUE(installGameWidgets());
    // The table is filled after the install because it copies the slots' current pointers. The
    // leaf entry checks for an empty group first, since front() on an empty vector is undefined;
    // null is then reported by name below.
    const struct {
        const char* name;
        const UIwidget* widget;
        int type;
    } slots[] = {{"help window", helpWindow, 0},
                 {"credits", creditsScroller, 0},
                 {"sfx slider", sfxVolumeSlider, widgettype::EditVolumeW},
                 {"summary photo", profilePhoto, widgettype::HotPhotoW},
                 {"score", dynamic_cast<const UIwidget*>(hudScore), 0x1004},
                 {"sign", signButtons[0], 0x1011},
                 {"leaf", leafGroupA.empty() ? nullptr : leafGroupA.front(), 0x1013},
                 {"map play", mapPulseButton, 0x1008}};
    for (const auto& s : slots) {
        ASSERT_NE(s.widget, nullptr) << s.name;
        EXPECT_EQ(s.widget->getType(), s.type) << s.name;
    }
    // Every game widget of the family the tree walk can tell by its type,
    // and the slots' widgets of the base type.
    std::vector<const UIwidget*> built;
    // A std::function is used because the walk calls itself. It goes along the siblings in the
    // loop and down through the recursion.
    std::function<void(const UIwidget*)> walk = [&](const UIwidget* w) {
        for (; w; w = w->nextSibling) {
            const int type = w->getType();
            // The tutorials' bubble alone stands free of any placeholder.
            if (type >= 0x1001 && type <= 0x1017 && type != 0x100A)
                built.push_back(w);
            walk(w->firstChild);
        }
    };
    for (int t = 0; t < uiResources->widgetTrees.count; ++t)
        if (UIwidget* tree = uiResources->widgetTrees.get(t)) {
            UIwidget* next = tree->nextSibling;
            // The walk follows siblings, so a root that hangs beside other widgets would lead it
            // out of its own tree and could collect widgets twice. The link is cut for the walk
            // and put back straight after.
            tree->nextSibling = nullptr;
            walk(tree);
            tree->nextSibling = next;
        }
    // These two report type 0, which the range above leaves out, so they are added by hand.
    built.push_back(helpWindow);
    built.push_back(creditsScroller);
    int profileEntries = 0;
    for (const UIwidget* w : built) {
        // The trace is built before the parent is checked, so it has to cope with a missing parent
        // itself and prints -1 then.
        SCOPED_TRACE(testing::Message() << "type " << std::hex << w->getType() << std::dec << " on placeholder "
                                        << (w->parent ? w->parent->resourceId : -1));
        ASSERT_NE(w->parent, nullptr);
        // The comparison counts as 0 or 1, which makes this a tally of the profile list's entries.
        profileEntries += w->getType() == widgettype::HotProfileW;
        EXPECT_EQ(w->x, 0);
        EXPECT_EQ(w->y, 0);
        EXPECT_EQ(w->w, w->parent->w);
        EXPECT_EQ(w->h, w->parent->h);
        // The hit box is kept apart from the drawn size, so it is compared separately: a widget
        // could cover its placeholder and still react on a different area.
        EXPECT_EQ(w->hitWidth, w->parent->w);
        EXPECT_EQ(w->hitHeight, w->parent->h);
    }
    EXPECT_EQ(profileEntries, 6) << "the profile list's six entries";
}

// One broken layout: the name becomes part of the test's name, edit takes the placeholder away,
// and named is a piece of text the installer's error must contain.
struct MissingCase {
    const char* name;
    std::function<void(uic::UiFile&)> edit;
    const char* named;
};

// Takes loading and clean-up from Installer and adds the parameter, so each broken layout runs as
// a test of its own.
class InstallerMissing : public Installer, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(InstallerMissing, ALayoutWithoutAPlaceholderIsRefusedAndNothingIsBuilt)
{
    load(GetParam().edit);
    std::string error;
    // The refusal has to come without leftovers: the slots are checked right after it, before any
    // removal could have cleared them.
    EXPECT_FALSE(installGameWidgets(&error));
    EXPECT_NE(error.find(GetParam().named), std::string::npos) << error;
    EXPECT_FALSE(gameWidgetsInstalled());
    expectSlotsEmpty();
    removeGameWidgets(); // as after a failed load: nothing to undo
    expectSlotsEmpty();
}

// The function at the end supplies the test names, which must be unique and made of letters,
// digits or underscores. The edits cannot disturb each other, because each case loads a newly
// parsed layout.
INSTANTIATE_TEST_SUITE_P(
    Layouts, InstallerMissing,
    ::testing::Values(
        MissingCase{"powerUp",
                    [](uic::UiFile& ui) { eraseWidget(ui.trees[tree::TREE_HUD_LEVEL].root, wid::W_HUD_POWERUP_1); },
                    "187/1817"},
        MissingCase{"counterText", [](uic::UiFile& ui) { ui.trees[tree::TREE_HUD_SCORE].root.children.clear(); },
                    "text's parent in tree 181"},
        MissingCase{
            "nameBox",
            [](uic::UiFile& ui) { eraseWidget(ui.trees[tree::TREE_PROFILE_NAME].root, wid::W_PROFILE_NAME_BOX); },
            "335/3117"},
        MissingCase{"signCaption",
                    // 10777 is the first sign's caption, which has no name of its own.
                    [](uic::UiFile& ui) { eraseWidget(ui.trees[tree::TREE_SIGNPOST_A].root, 10777); },
                    "sign at widget 1999"},
        MissingCase{"leaves",
                    [](uic::UiFile& ui) {
                        auto& leaves = ui.trees[tree::TREE_LEAVES_B].root.children;
                        // Keeps the first two children, fewer than the five the installer asks
                        // for, so the group is present but too small. The offset needs at least
                        // two children to begin with.
                        leaves.erase(leaves.begin() + 2, leaves.end());
                    },
                    "five leaves in tree 239"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Installer, AGamesDoorIsBuiltAfterTheRunDoorsInItsPlaceAndFoundOnItsPlaceholder)
{
    load();
    // Looks the widget up at each call, so it also works after the layout has been loaded a second
    // time below.
    auto placeholder = [](int id) { return uiResources->findWidget(tree::TREE_VOLCANO, id); };
    EXPECT_FALSE(registerVolcanoDoor(wid::W_DOOR_RUN_MEDIUM, 5)) << "the run doors are the volcano's own";
    // The later door is registered first on purpose. The second argument decides the order, so the
    // snap door with 10 comes before the fuse door with 20, whichever call was made first.
    ASSERT_TRUE(registerVolcanoDoor(wid::W_DOOR_FUSE, 20));
    ASSERT_TRUE(registerVolcanoDoor(wid::W_DOOR_SNAP, 10));
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    const int want[] = {wid::W_DOOR_RUN_EASY, wid::W_DOOR_RUN_MEDIUM, wid::W_DOOR_RUN_HARD, wid::W_DOOR_SNAP,
                        wid::W_DOOR_FUSE};
    // The three run doors fill places 0 to 2 and the games' doors follow, so snap is at 3 and fuse
    // at 4. Place 5 must stay null.
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(volcanoDoors[i], nullptr) << i;
        EXPECT_EQ(volcanoDoors[i]->parent, placeholder(want[i])) << "built in the run doors', then the games' order";
        EXPECT_EQ(volcanoDoorOn(want[i]), volcanoDoors[i]) << want[i];
    }
    EXPECT_EQ(volcanoDoors[5], nullptr);
    EXPECT_EQ(volcanoDoorOn(wid::W_DOOR_TIKI), nullptr) << "no game registered that door";
    // Takes the doors down but keeps their registrations: the fuse door is built again below
    // without a new call.
    removeGameWidgets();
    EXPECT_EQ(volcanoDoorOn(wid::W_DOOR_SNAP), nullptr);

    // Registered again, a door takes its new place at the next install (of
    // a layout loaded afresh, as the game's load makes it).
    ASSERT_TRUE(registerVolcanoDoor(wid::W_DOOR_SNAP, 30));
    // load() does not free the previous set, so it is deleted here, after the widgets on it have
    // been removed. The fuse door keeps 20 and snap now has 30, so the two change places.
    delete uiResources;
    load();
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    EXPECT_EQ(volcanoDoors[3]->parent, placeholder(wid::W_DOOR_FUSE));
    EXPECT_EQ(volcanoDoors[4]->parent, placeholder(wid::W_DOOR_SNAP));
    EXPECT_EQ(volcanoDoors[5], nullptr) << "nothing is built twice";
    removeGameWidgets();

    // The table must be empty before it is filled to its limit, as the two doors above would take
    // up places. The made-up ids name no placeholder, which does no harm because no install
    // follows.
    forgetGameWidgetRegistrations();
    for (int i = 0; i < kGameDoors; ++i)
        EXPECT_TRUE(registerVolcanoDoor(10000 + i, i));
    EXPECT_FALSE(registerVolcanoDoor(20000, 0)) << "past the table's size";
    // Registrations outlast a test, so the made-up doors are dropped here before a later install
    // could try to build them.
    forgetGameWidgetRegistrations();
}

TEST_F(Installer, TheCreditsExtraLineShowsOnlyWithItsText)
{
    // The empty text must hide the line and the other must show it, so neither a line left always
    // on nor one left always off can pass.
    for (const char16_t* text : {u"", u"Thanks"}) {
        load([&](uic::UiFile& ui) { ui.strings[str::STR_CREDITS_EXTRA].units = text; });
        ASSERT_TRUE(installGameWidgets());
        EXPECT_EQ(uiResources->findWidget(tree::TREE_CREDITS, wid::W_CREDITS_EXTRA)->isVisible(), text[0] != 0);
        // Each round loads its own layout, and load() does not free the one before.
        TearDown();
    }
}

TEST(InstallerTint, OnlyPicturesOfTheGivenImageAreTinted)
{
    RecordingRenderer renderer;
    QMSprite* cursor = newSprite();
    QMSprite* other = newSprite();
    // The root is itself a picture of the image looked for, so a walk that began at its children
    // would leave its colour unchanged.
    UIwidgetI root(UIrect{0, 0, 10, 10}, cursor, UIrect{});
    auto* mine = new UIwidgetI(UIrect{0, 0, 5, 5}, cursor, UIrect{});
    auto* theirs = new UIwidgetI(UIrect{0, 0, 5, 5}, other, UIrect{});
    // A plain widget cannot be tinted, but the walk has to go through it to reach the picture
    // inside.
    auto* group = new UIwidget(UIrect{0, 0, 5, 5});
    auto* deep = new UIwidgetI(UIrect{0, 0, 5, 5}, cursor, UIrect{});
    root.addChild(mine);
    root.addChild(theirs);
    root.addChild(group);
    group->addChild(deep);
    tintTexturedImages(&root, cursor, 0xC0FFFFFFu);
    EXPECT_EQ(root.colour, 0xC0FFFFFFu) << "the walk starts at the widget itself";
    EXPECT_EQ(mine->colour, 0xC0FFFFFFu);
    EXPECT_EQ(deep->colour, 0xC0FFFFFFu);
    // The picture of the other image keeps the colour it was created with.
    EXPECT_EQ(theirs->colour, 0xFFFFFFFFu);
    // The test made the sprites and frees them itself; the pictures only refer to them.
    delete cursor;
    delete other;
}

TEST_F(Installer, APopupReplacesTheLastOneWithItsRectanglesRestored)
{
    load();
    ASSERT_TRUE(installGameWidgets());
    auto* holder = dynamic_cast<UIwidgetS*>(uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER));
    ASSERT_NE(holder, nullptr);
    UIwidget* first = uiResources->widgetTrees.get(tree::TREE_GAME_POPUP);
    // The size is noted before the popup is shown, to compare with what it has after leaving the
    // overlay.
    const float w = first->w, h = first->h;
    showGamePopup(2);
    EXPECT_EQ(holder->firstChild, first);
    // A new popup starts from scale 0, so the overlay grows from nothing instead of appearing at
    // full size.
    EXPECT_EQ(holder->scale, 0.0f);
    EXPECT_EQ(popupShown, 1);
    auto* heading = dynamic_cast<UIwidgetT*>(uiResources->widgetTrees.findWidget(wid::W_POPUP_HEADING));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(std::u16string(heading->text), std::u16string(uiResources->strings.get(str::STR_POPUP2_HEADING)));

    // Shown without closing the first, so the replacement itself has to detach the earlier popup
    // and restore its size.
    showPopup(tree::TREE_EMPTY_TEXT);
    EXPECT_EQ(first->parent, nullptr) << "the earlier popup left the overlay";
    EXPECT_FLOAT_EQ(first->w, w) << "with its own size again";
    EXPECT_FLOAT_EQ(first->h, h);
    EXPECT_EQ(holder->firstChild, uiResources->widgetTrees.get(tree::TREE_EMPTY_TEXT));

    // An index of -1 closes: the overlay is emptied and popupShown returns to 0.
    showPopup(-1);
    EXPECT_EQ(holder->firstChild, nullptr);
    EXPECT_EQ(holder->scale, 0.0f);
    EXPECT_EQ(popupShown, 0);
}

// A tree that already hangs elsewhere is centred for the overlay all the
// same, but the overlay cannot take it from its parent: it stays there.
TEST_F(Installer, APopupHangingElsewhereIsCentredAndStaysWhereItIs)
{
    load();
    ASSERT_TRUE(installGameWidgets());
    auto* holder = dynamic_cast<UIwidgetS*>(uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER));
    ASSERT_NE(holder, nullptr);
    // The overlay's own size: it centres at full size, before it shrinks.
    holder->scale = 1;
    // A step of no time, taken with the scale at 1, before the full width and height are read for
    // the centring sums below.
    holder->update(0);
    const float W = holder->w, H = holder->h;
    // The two ways of showing a popup go through the same checks, so each case carries its call as
    // a function.
    const struct {
        const char* name;
        int tree;
        std::function<void()> show;
    } cases[] = {{"a tree", tree::TREE_FUSE_INTRO, [] { showPopup(tree::TREE_FUSE_INTRO); }},
                 {"the level introduction", tree::TREE_GAME_POPUP, [] { showGamePopup(1); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIwidget elsewhere(UIrect{0, 0, 800, 600});
        UIwidget* t = uiResources->widgetTrees.get(c.tree);
        ASSERT_TRUE(elsewhere.addChild(t));
        // An arbitrary position away from the centre, so the checks below fail if the popup is not
        // moved.
        t->x = 3, t->y = 4;
        // Resets popupShown to 0, so the 1 expected below can only come from the call under test.
        showPopup(-1);
        c.show();
        EXPECT_EQ(t->parent, &elsewhere);
        EXPECT_EQ(holder->firstChild, nullptr);
        // The free space is split evenly: an overlay 800 wide and a popup 300 wide give x = 250.
        // The popup's place is worked out even though it is not taken into the overlay.
        EXPECT_FLOAT_EQ(t->x, (W - t->w) * 0.5f);
        EXPECT_FLOAT_EQ(t->y, (H - t->h) * 0.5f);
        EXPECT_EQ(popupShown, 1);
        // The tree belongs to the layout, so it must leave this local parent before the parent is
        // destroyed at the end of the round.
        elsewhere.removeChild(t);
    }
    // popupShown is still 1 from the last case, so the overlay is closed before the test ends.
    showPopup(-1);
}

} // namespace
