// The profile screen on the project's own layout, with profiles in a
// temporary store: which names may make a profile, the list's paging, the
// hidden character, creating and going on.
#include "render/DXFixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "shell/QuietScreen.h"
#include "shell/ProfileMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "support/PanelRoom.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetEdit.h"
#include "support/ProjectLayout.h"

using namespace uires;

namespace {

class ProfileScreen : public dxtest::DXTest {
protected:
    void SetUp() override
    {
        DXTest::SetUp();
        start(800, 600);
        bytes = projectUiBytes();
        ASSERT_FALSE(bytes.empty()) << "the sample UI file is built with the tests";
        QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        ASSERT_TRUE(set.load(in));
        previous = uiResources;
        uiResources = &set;
        GlobalSettings::loaded = false;
        loadGlobalSettings();
        setProfileFactory(&createPelnoraProfile);
        ScreenState::subGames[ScreenFrontend] = &front;
        ScreenState::subGames[ScreenProfile] = &screen;
    }

    void TearDown() override
    {
        uiFocusedEdit = nullptr;
        shutdownProfiles();
        setProfileFactory(nullptr);
        GlobalSettings::loaded = false;
        resetShellState();
        resetScreenSwitch();
        uiResources = previous;
        DXTest::TearDown();
    }

    // Profiles "Player A", "Player B", ... each newer than the one before,
    // the newest current.
    void makeProfiles(int n)
    {
        for (int i = 0; i < n; ++i) {
            const std::u16string name = u"Player " + std::u16string(1, static_cast<char16_t>(u'A' + i));
            ASSERT_TRUE(selectProfile(name.c_str()));
            currentProfile()->key()->writeDword("timeStamp", 1000 + i);
            currentProfile()->save();
        }
        enumerateProfiles();
    }

    // Types into the name box as the player would, then lets a step read it.
    void type(const char16_t* text)
    {
        ASSERT_NE(screen.nameBox(), nullptr);
        screen.nameBox()->setTextRaw(text, true);
        screen.update(16);
    }

    bool shown(int id) { return set.findWidget(tree::TREE_PROFILE_LIST, id)->isVisible(); }

    testsupport::ScopedRegistryHome home{"profilemode"};
    std::vector<uint8_t> bytes;
    UIResourceSet set;
    UIResourceSet* previous = nullptr;
    QuietScreen front;
    ProfileMode screen;
};

// The layout's sequences played on the screen: their keys run the layout's
// event lists, which send the screen its events, as in the game.
struct ScreenSequences {
    ScreenSequences(ProfileMode& screen, UIResourceSet& set)
        : context{&screen, nullptr, &set}, player(&context), savedContext(std::exchange(uiContext, &context)),
          savedPlayer(std::exchange(uiSequencePlayer, &player))
    {
        context.sequencePlayer = &player;
    }
    ~ScreenSequences()
    {
        player.stopAll();
        uiContext = savedContext;
        uiSequencePlayer = savedPlayer;
    }
    void play(int ms)
    {
        for (int t = 0; t < ms; t += 16)
            player.advance(16);
    }
    UIcontext context;
    UISequencePlayer player;
    UIcontext* savedContext;
    UISequencePlayer* savedPlayer;
};

} // namespace

TEST(ProfileRules, NamesThatMayMakeAProfile)
{
    testsupport::ScopedRegistryHome home{"profilerules"};
    setProfileFactory(&createPelnoraProfile);
    ASSERT_TRUE(selectProfile(u"Marina"));
    currentProfile()->save();
    enumerateProfiles();
    struct Case {
        const char16_t* typed;
        int character;
        const char16_t* name;
        bool ok;
    } cases[] = {
        {u"  Coral Reef  ", 2, u"Coral Reef", true},
        {u"    ", 2, u"", false},
        {u"", 0, u"", false},
        {u"mARINA", 3, u"mARINA", false},
        {u" Marina ", 3, u"Marina", false},
        {u"Lagoon", -1, u"Lagoon", false},
        {u"Lagoon", 0, u"Lagoon", true},
    };
    for (const Case& c : cases) {
        const std::u16string name = profilerules::trimmed(c.typed);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(profilerules::acceptable(name, c.character), c.ok) << std::string(name.begin(), name.end());
    }
    shutdownProfiles();
    setProfileFactory(nullptr);
}

TEST(ProfileRules, TheHiddenNameInAnyCaseOnly)
{
    EXPECT_TRUE(profilerules::isHiddenName(u"PAPAYAMOON"));
    EXPECT_TRUE(profilerules::isHiddenName(u"papayaMoon"));
    EXPECT_FALSE(profilerules::isHiddenName(u"PAPAYAMOO"));
    EXPECT_FALSE(profilerules::isHiddenName(u"PAPAYAMOONS"));
    EXPECT_FALSE(profilerules::isHiddenName(u"NOOMAYAPAP"));
    EXPECT_FALSE(profilerules::isHiddenName(u""));
    EXPECT_FALSE(profilerules::isHiddenName(nullptr));
}

TEST_F(ProfileScreen, AFreshStoreStartsCreatingAndTheNameBoxTakesOnlyLetters)
{
    screen.enter(nullptr);
    EXPECT_TRUE(screen.creating);
    UIwidgetEdit* box = screen.nameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->maxLength, 32);
    EXPECT_TRUE(box->isAllowedChar('Q'));
    EXPECT_TRUE(box->isAllowedChar(' '));
    EXPECT_FALSE(box->isAllowedChar('7'));
    EXPECT_FALSE(box->isAllowedChar('\\'));
    screen.onEvent(146);
    EXPECT_EQ(uiFocusedEdit, box);
    // A second look finds the same box rather than making another.
    EXPECT_EQ(screen.nameBox(), box);
}

TEST_F(ProfileScreen, PagingSevenProfiles)
{
    makeProfiles(7);
    screen.enter(nullptr);
    screen.refreshProfileList();
    EXPECT_EQ(screen.listTop, 0);
    EXPECT_FALSE(shown(wid::W_PROFILE_UP));
    EXPECT_TRUE(shown(wid::W_PROFILE_DOWN));
    screen.onEvent(182);
    EXPECT_EQ(screen.listTop, 2);
    EXPECT_TRUE(shown(wid::W_PROFILE_UP));
    EXPECT_FALSE(shown(wid::W_PROFILE_DOWN));
    screen.onEvent(182);
    EXPECT_EQ(screen.listTop, 2);
    screen.listTop = 1;
    screen.onEvent(183);
    EXPECT_EQ(screen.listTop, 0);
    // The rows show the profiles from listTop on; a missing sixth never shows.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(shown(wid::W_PROFILE_ROW_0 + 2 * i));
    EXPECT_EQ(profilerules::clampListTop(4, 3), 0);
    EXPECT_EQ(profilerules::clampListTop(-3, 9), 0);
}

TEST_F(ProfileScreen, FewProfilesHideTheSpareRowsAndBothArrows)
{
    makeProfiles(2);
    screen.enter(nullptr);
    screen.refreshProfileList();
    EXPECT_TRUE(shown(wid::W_PROFILE_ROW_0));
    EXPECT_TRUE(shown(wid::W_PROFILE_ROW_1));
    EXPECT_FALSE(shown(wid::W_PROFILE_ROW_2));
    EXPECT_FALSE(shown(wid::W_PROFILE_UP));
    EXPECT_FALSE(shown(wid::W_PROFILE_DOWN));
    UIwidget* row1 = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_ROW_1);
    EXPECT_FLOAT_EQ(set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_NEW_ROW)->y, row1->y + row1->h);
}

TEST_F(ProfileScreen, CreatingWithoutAnAcceptableNameDoesNothing)
{
    makeProfiles(1);
    PelnoraProfile* before = currentProfile();
    ASSERT_NE(before, nullptr);
    const int character = before->character;
    screen.enter(nullptr);
    screen.onEvent(172);
    ASSERT_TRUE(screen.creating);
    screen.onEvent(186);
    for (const char16_t* typed : {u"", u"   ", u"player a"}) {
        type(typed);
        screen.onEvent(193);
        screen.onEvent(163);
        EXPECT_TRUE(screen.creating);
        EXPECT_EQ(profileCount(), 1);
        ASSERT_EQ(currentProfile(), before);
        EXPECT_EQ(before->character, character);
        EXPECT_FALSE(screen.justCreated);
    }
}

// Play! asks to leave while creating, and every step then sends 163 (the
// layout's leave list). With no acceptable profile yet the request is dropped
// so the screen keeps running for the player to finish.
TEST_F(ProfileScreen, LeavingWhileTheNewProfileIsUnacceptableKeepsTheScreenAlive)
{
    makeProfiles(1);
    screen.enter(nullptr);
    screen.onEvent(172);
    ASSERT_TRUE(screen.creating);
    type(u"Coral");
    screen.onEvent(154);
    ASSERT_TRUE(screen.leaveRequested);
    screen.onEvent(163);
    EXPECT_FALSE(screen.leaveRequested);
    EXPECT_TRUE(screen.creating);
    EXPECT_EQ(profileCount(), 1);

    screen.onEvent(186);
    type(u"Coral");
    screen.onEvent(154);
    screen.onEvent(163);
    EXPECT_FALSE(screen.creating) << "an acceptable profile is made on the way out";
    enumerateProfiles();
    EXPECT_EQ(profileCount(), 2);
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Coral");
}

TEST_F(ProfileScreen, CreatingMakesTheProfileCurrentWithItsCharacter)
{
    screen.enter(nullptr);
    screen.onEvent(146);
    screen.onEvent(189);
    EXPECT_EQ(screen.selectedCharacter, 5);
    EXPECT_FLOAT_EQ(screen.photoFlight, 1.0f);
    type(u"  Sandy Shore ");
    EXPECT_TRUE(set.widgetTrees.get(tree::TREE_PROFILE_ACCEPT_CONTROLS)->isEnabled());
    screen.onEvent(193);
    EXPECT_FALSE(screen.creating);
    EXPECT_TRUE(screen.justCreated);
    ASSERT_NE(currentProfile(), nullptr);
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Sandy Shore");
    EXPECT_EQ(currentProfile()->character, 5);
    EXPECT_EQ(currentProfile()->completionPercent(), 0);
}

TEST_F(ProfileScreen, AnUnacceptableNameDisablesTheControlsAndWarnsOnlyWhenTyped)
{
    makeProfiles(1);
    screen.enter(nullptr);
    screen.onEvent(172);
    UIwidget* controls = set.widgetTrees.get(tree::TREE_PROFILE_ACCEPT_CONTROLS);
    UIwidget* warning = set.findWidget(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_WARNING);
    type(u"Reef");
    EXPECT_FALSE(controls->isEnabled()) << "no character chosen yet";
    EXPECT_TRUE(warning->isVisible());
    screen.onEvent(184);
    screen.update(16);
    EXPECT_TRUE(controls->isEnabled());
    EXPECT_FALSE(warning->isVisible());
    type(u"PLAYER A");
    EXPECT_FALSE(controls->isEnabled());
    EXPECT_TRUE(warning->isVisible());
    type(u"");
    EXPECT_FALSE(warning->isVisible());
}

TEST_F(ProfileScreen, TheHiddenNameGivesTheHiddenCharacterAndAFullCampaign)
{
    makeProfiles(1);
    screen.enter(nullptr);
    screen.onEvent(172);
    screen.onEvent(184);
    type(u"papayamoon");
    screen.nameBox()->onSubmit(screen.nameBox());
    EXPECT_EQ(screen.selectedCharacter, 7);
    EXPECT_EQ(std::u16string(screen.nameBox()->text), u"");
    type(u"Treasure");
    screen.onEvent(193);
    PelnoraProfile* p = currentProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->character, 7);
    for (int s = 0; s < 3; ++s)
        for (int i = 0; i < LevelSetProgress::kCount; ++i)
            EXPECT_TRUE(p->set(s).isCompleted(i)) << s << " " << i;
    EXPECT_EQ(p->completionPercent(), 100);
    EXPECT_EQ(p->money, 500000);
}

TEST_F(ProfileScreen, GoingOnTouchesTheProfileSoItHeadsTheListAndLeaves)
{
    makeProfiles(3);
    screen.enter(nullptr);
    screen.onEvent(146);
    EXPECT_FALSE(screen.creating);
    const std::u16string oldest = profileName(2);
    screen.onEvent(169);
    EXPECT_EQ(std::u16string(currentProfile()->name()), oldest);
    EXPECT_TRUE(screen.listBusy);
    screen.onEvent(170);
    EXPECT_EQ(std::u16string(currentProfile()->name()), oldest) << "rows are ignored while the list changes";
    screen.onEvent(147);
    screen.onEvent(163);
    enumerateProfiles();
    EXPECT_EQ(std::u16string(profileName(0)), oldest);
    EXPECT_EQ(ScreenState::currentScreen, &front);
}

TEST_F(ProfileScreen, DeletingTheLastProfileReturnsToCreating)
{
    makeProfiles(1);
    screen.enter(nullptr);
    screen.onEvent(146);
    ASSERT_FALSE(screen.creating);
    screen.onEvent(155);
    EXPECT_EQ(profileCount(), 0);
    EXPECT_TRUE(screen.creating);
    EXPECT_FALSE(hasCurrentProfile());
    screen.onEvent(147);
    screen.onEvent(155); // nothing left to delete
    EXPECT_EQ(profileCount(), 0);
}

// Once the only profile is deleted no row names it: the screen is as a first
// start shows it, the list holding only the new-profile row and answering
// nothing while the new profile is made.
TEST_F(ProfileScreen, DeletingTheLastProfileLeavesNoRowNamingIt)
{
    makeProfiles(1);
    ScreenSequences sequences(screen, set);
    screen.enter(nullptr);
    sequences.play(1000);
    ASSERT_FALSE(screen.creating);
    ASSERT_TRUE(shown(wid::W_PROFILE_ROW_0));
    screen.onEvent(155);
    sequences.play(1000);
    ASSERT_EQ(profileCount(), 0);
    EXPECT_TRUE(screen.creating);
    EXPECT_FALSE(shown(wid::W_PROFILE_ROW_0));
    EXPECT_FLOAT_EQ(set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_NEW_ROW)->y, 0.0f);
    EXPECT_FALSE(set.widgetTrees.get(tree::TREE_PROFILE_LIST)->isEnabled());
}

// A name longer than the 32 units shown, as a hand edit or an older store
// leaves it: Delete removes the profile stored under the whole name.
TEST_F(ProfileScreen, DeletingAProfileWithALongStoredName)
{
    makeProfiles(1);
    const std::u16string longName = u"Q" + std::u16string(39, u'q');
    ASSERT_TRUE(selectProfile(longName.c_str()));
    currentProfile()->key()->writeDword("timeStamp", 5000);
    enumerateProfiles();
    screen.enter(nullptr);
    screen.onEvent(146);
    ASSERT_EQ(std::u16string(profileName(0)), longName);
    screen.onEvent(155);
    EXPECT_EQ(profileCount(), 1);
    EXPECT_FALSE(profileExists(longName.c_str()));
    ASSERT_TRUE(hasCurrentProfile());
    EXPECT_EQ(std::u16string(currentProfile()->name()), u"Player A");
}

// Letters that arrive within one step (a quick typist, a slow frame) all
// reach the name box, one a step.
TEST_F(ProfileScreen, LettersTypedWithinOneStepAllReachTheNameBox)
{
    FakeInput input;
    screen.enter(nullptr);
    screen.onEvent(146);
    UIwidgetEdit* box = screen.nameBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(uiFocusedEdit, box);
    input.type("Mia");
    for (int step = 0; step < 5; ++step) {
        box->update(16);
        screen.update(16);
    }
    EXPECT_EQ(std::u16string(box->text), u"Mia");
}

// The player's name shrinks to its box, which keeps clear of the frame of
// the panel it is shown on, so a long name such as "Beach Comber", or one of
// 32 wide letters, does not touch it: on the summary and in the question
// that asks to delete the player.
TEST_F(ProfileScreen, ThePlayersNameKeepsClearOfThePanelsFrame)
{
    const struct {
        const char* what;
        int tree, panel, name;
    } cases[] = {
        {"summary", tree::TREE_PROFILE_SUMMARY, 10953, wid::W_SUMMARY_NAME},
        {"delete question", tree::TREE_PROFILE_CURRENT, 11094, wid::W_PROFILE_CURRENT_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTitleInsidePanel(set.findWidget(c.tree, c.panel), set.findWidget(c.tree, c.name));
    }
}

// The chosen character's picture shows in the middle of the photo's white
// edge where the photo lands, and that edge stays inside the panel's rim:
// the picture takes its place from the character pictures, the photo from
// its landing spot, so the two must agree.
TEST_F(ProfileScreen, TheChosenPictureSitsInTheMiddleOfThePhotosWhiteEdge)
{
    makeProfiles(1);
    ASSERT_TRUE(selectProfile(u"Player A"));
    screen.enter(nullptr);
    screen.showProfileSummary();
    const UIwidget* panel = set.findWidget(tree::TREE_PROFILE_SUMMARY, 10953);
    const UIwidget* target = set.findWidget(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO_TARGET);
    const UIwidget* photo = set.findWidget(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO);
    const UIwidget* picture = set.findWidget(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PICTURE);
    ASSERT_TRUE(panel && target && photo && photo->firstChild && picture);
    const UIwidget* edge = photo->firstChild;
    const float left = target->x + edge->x, top = target->y + edge->y;
    EXPECT_FLOAT_EQ(picture->x - left, left + edge->w - (picture->x + picture->w)) << "left and right white";
    EXPECT_FLOAT_EQ(picture->y - top, top + edge->h - (picture->y + picture->h)) << "top and bottom white";
    EXPECT_GT(picture->x, left) << "some white shows";
    // The panel's picture draws its wooden rim 14 px wide.
    EXPECT_GE(left, panel->x + 14);
    EXPECT_GE(top, panel->y + 14);
}

// However many profiles there are, the new-profile row lies inside the list
// frame, clear of its lower edge by as much as the first row is clear of its
// upper one, and the arrows stay outside the frame.
// The summary's greeting is the layout's own, the same for every profile:
// one never played and ones with money or a level to show.
TEST_F(ProfileScreen, EveryProfileIsGreetedWithTheLayoutsText)
{
    makeProfiles(2);
    auto text = [&](int widget) {
        auto* t = dynamic_cast<UIwidgetT*>(set.findWidget(tree::TREE_PROFILE_SUMMARY, widget));
        return t && t->text ? std::u16string(t->text) : std::u16string();
    };
    const std::u16string greeting = set.strings.get(str::STR_SUMMARY_GREETING);
    const std::u16string line = set.strings.get(str::STR_SUMMARY_GREETING_LINE);
    ASSERT_FALSE(greeting.empty());
    ASSERT_FALSE(line.empty());
    const struct {
        const char* what;
        int money, completed;
    } cases[] = {{"never played", 0, -1}, {"money earned", 25, -1}, {"a level completed", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(selectProfile(u"Player A"));
        currentProfile()->money = c.money;
        if (c.completed >= 0)
            currentProfile()->tikiSet.setCompleted(c.completed);
        screen.enter(nullptr);
        screen.showProfileSummary();
        EXPECT_EQ(text(wid::W_SUMMARY_GREETING), greeting);
        EXPECT_EQ(text(wid::W_SUMMARY_GREETING_LINE), line);
        ASSERT_TRUE(selectProfile(u"Player B"));
    }
}

TEST_F(ProfileScreen, TheNewProfileRowStaysInsideTheListFrame)
{
    UIwidget* frame = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_LIST_FRAME);
    UIwidget* rows = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_ROWS);
    UIwidget* newRow = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_NEW_ROW);
    UIwidget* up = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_UP);
    UIwidget* down = set.findWidget(tree::TREE_PROFILE_LIST, wid::W_PROFILE_DOWN);
    ASSERT_TRUE(frame && rows && newRow && up && down);
    // The frame is (rows + 1) x the row's height + 12 high; its picture
    // draws its rim from 2 to 298 of its 300 px.
    auto rimTop = [&] { return frame->y + frame->h * 2 / 300; };
    auto rimBottom = [&] { return frame->y + frame->h * 298 / 300; };
    int made = 0;
    for (int n : {1, 2, 3, 4, 5, 7}) {
        for (; made < n; ++made) {
            const std::u16string name = u"Player " + std::u16string(1, static_cast<char16_t>(u'A' + made));
            ASSERT_TRUE(selectProfile(name.c_str()));
            currentProfile()->save();
        }
        enumerateProfiles();
        screen.enter(nullptr);
        screen.refreshProfileList();
        const float bottom = rows->y + newRow->y + newRow->h;
        EXPECT_FLOAT_EQ(frame->h, (std::min(n, 5) + 1) * newRow->h + 12) << n << " profiles";
        EXPECT_GT(rows->y - rimTop(), 3.0f) << n << " profiles: the first row clears the rim";
        EXPECT_NEAR(rimBottom() - bottom, rows->y - rimTop(), 0.5f) << n << " profiles: the same margin at the bottom";
        EXPECT_LE(up->y + up->h, frame->y) << n << " profiles";
        EXPECT_GE(down->y, frame->y + frame->h) << n << " profiles";
    }
}
