#include "widgets/Installer.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "fx/FxUi.h"
#include "puzzle/Hud.h"
#include "render/QMFont.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/DecorWidgets.h"
#include "widgets/GameIndicators.h"
#include "widgets/HelpW.h"
#include "widgets/HudButtons.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/MapPanels.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/PivotButtonW.h"
#include "widgets/PopupOverlay.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/ScoreW.h"
#include "widgets/StatsPanels.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

namespace {

using namespace uires;

// Where a placeholder is: the root of a tree (or, for numbers past the tree
// count, the first widget with that id), a widget inside a tree, a widget
// inside a widget inside a tree; then optionally its first child, or the
// parent of the first text widget below it.
struct Spot {
    enum Look { Tree, In, Path, None } look = Tree;
    int tree = 0, id = 0, child = 0;
    enum Then { Itself, FirstChild, TextParent } then = Itself;

    std::string describe() const
    {
        if (look == None)
            return "no placeholder";
        std::string s = look == Tree
                            ? (tree < uiResources->widgetTrees.count ? "tree " : "widget ") + std::to_string(tree)
                            : std::to_string(tree) + "/" + std::to_string(id);
        if (look == Path) {
            // Appended in two parts: GCC 12 at -O3 takes "/" + a temporary
            // for an overlapping copy (a false -Wrestrict).
            s += '/';
            s += std::to_string(child);
        }
        if (then == FirstChild)
            s = "the first child of " + s;
        else if (then == TextParent)
            s = "the text's parent in " + s;
        return s;
    }
};

Spot tree(int n) { return {Spot::Tree, n}; }
// A widget made without a placeholder.
Spot noPlaceholder() { return {Spot::None}; }
Spot in(int t, int i) { return {Spot::In, t, i}; }
Spot path(int t, int i, int c) { return {Spot::Path, t, i, c}; }
Spot firstChildOf(Spot s)
{
    s.then = Spot::FirstChild;
    return s;
}
Spot textParentOf(int t)
{
    Spot s = tree(t);
    s.then = Spot::TextParent;
    return s;
}

UIwidget* resolve(const Spot& s)
{
    if (s.look == Spot::None)
        return nullptr;
    UIResourceSet& ui = *uiResources;
    UIwidget* w = s.look == Spot::Tree ? ui.widgetTrees.findWidget(s.tree)
                  : s.look == Spot::In ? ui.findWidget(s.tree, s.id)
                                       : ui.findWidgetPath(s.tree, s.id, s.child);
    if (!w)
        return nullptr;
    if (s.then == Spot::FirstChild)
        return w->firstChild;
    if (s.then == Spot::TextParent)
        return findFirstTextWidgetParent(w);
    return w;
}

// Where a registered game widget goes.
Spot spotOf(const GameWidget& w) { return w.id ? Spot{Spot::In, w.tree, w.id} : Spot{Spot::Tree, w.tree}; }

constexpr float kButtonMin = kButtonMinScale, kButtonMax = kButtonMaxScale;

// One widget to build: where, what to make there, whether a slot keeps it
// (then removal deletes it), whether it took the placeholder's children, and
// its row of the install.
struct Build {
    Spot spot;
    std::function<UIwidget*(UIwidget* placeholder)> make;
    bool kept = false;
    bool adopts = false;
    int row = 0;
};

// The kept widgets, for removal.
struct Made {
    UIwidget* widget = nullptr;
    bool adopts = false;
};

std::vector<Made> made;
bool installed = false;

// The games' registered widgets and whether this install built each.
struct Registered {
    GameWidget widget;
    bool built = false;
};
Registered registeredWidgets[kGameWidgets];
int registeredWidgetCount = 0;

// The games' hover marks' clears, in registration order.
void (*hoverMarks[kHoverMarks])() = {};
int hoverMarkCount = 0;

template <class W>
std::function<UIwidget*(UIwidget*)> into(W*& slot, std::function<W*(UIwidget*)> make)
{
    return [&slot, make](UIwidget* p) {
        slot = make(p);
        return slot;
    };
}

ButtonW* button(UIwidget* p) { return new ButtonW(p, kButtonMin, kButtonMax); }

ScoreW* score(UIwidget* p, int mode, int count, bool rollForward)
{
    auto* s = new ScoreW(p, mode);
    s->count = count;
    s->rollForward = rollForward;
    return s;
}

constexpr float kSignMin = -10.0f, kSignMax = 10.0f;

// The signs in slot order, then the map's volcano sign.
std::vector<Spot> signSpots()
{
    std::vector<Spot> s;
    for (int id : {wid::W_SIGN_SMOOTHIE, wid::W_SIGN_FIREWORK, wid::W_SIGN_TIKI, wid::W_SIGN_VOLCANO,
                   wid::W_SIGN_PROFILE, wid::W_SIGN_OPTIONS, wid::W_SIGN_QUIT, wid::W_MAP_EXTRAS, wid::W_MAP_VOLCANO})
        s.push_back(tree(id));
    return s;
}

struct Pulse {
    Spot spot;
    float maxScale;
    int row;
};

std::vector<Pulse> pulserSpots()
{
    return {{tree(tree::TREE_MAP_PREV), 1.25f, 32},
            {tree(tree::TREE_MAP_NEXT), 1.25f, 32},
            {firstChildOf(tree(wid::W_HELP_PREV)), 1.1f, 33},
            {firstChildOf(tree(wid::W_HELP_NEXT)), 1.1f, 33},
            {firstChildOf(tree(wid::W_HELP_MORE)), 1.1f, 33}};
}

// The placeholders whose scale a widget writes.
std::vector<Spot> starSpots()
{
    std::vector<Spot> s;
    for (int id : {wid::W_RESULTS_STAR_0, wid::W_RESULTS_STAR_1, wid::W_RESULTS_STAR_2})
        s.push_back(path(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_STARS, id));
    return s;
}

constexpr int kLeafTrees[2] = {tree::TREE_LEAVES_A, tree::TREE_LEAVES_B};
constexpr int kSparkleTrees[2] = {tree::TREE_SPARKLES_A, tree::TREE_SPARKLES_B};
// The run doors, the volcano's own, built first and in this order.
constexpr int kRunDoorIds[3] = {wid::W_DOOR_RUN_EASY, wid::W_DOOR_RUN_MEDIUM, wid::W_DOOR_RUN_HARD};
// The games' doors as registered, and the placeholders of the doors the last
// install built, in the order it built them (volcanoDoors holds the doors).
struct GameDoor {
    int placeholderId = 0;
    int order = 0;
};
GameDoor gameDoors[kGameDoors];
int gameDoorCount = 0;
int builtDoorIds[kVolcanoDoorSlots] = {};

// The door placeholders in build order: the run doors, then the games' by
// their order, lowest first (a tie keeps the order of registration).
std::vector<int> doorBuildOrder()
{
    std::vector<GameDoor> games(gameDoors, gameDoors + gameDoorCount);
    std::stable_sort(games.begin(), games.end(),
                     [](const GameDoor& a, const GameDoor& b) { return a.order < b.order; });
    std::vector<int> ids(std::begin(kRunDoorIds), std::end(kRunDoorIds));
    for (const GameDoor& d : games)
        ids.push_back(d.placeholderId);
    return ids;
}

// The shared widgets of rows 1 to 34, each tagged with its row; rows 6, 7,
// 9, 14, 16 and 21 are the games' (the results panels, the popping stacks'
// target, the stall's order strip, the crowd meter, the microphones and the
// stall's eject button).
std::vector<Build> buildList()
{
    std::vector<Build> b;
    int row = 0;
    auto add = [&](Spot s, std::function<UIwidget*(UIwidget*)> make) {
        b.push_back({s, std::move(make), false, false, row});
    };
    auto keep = [&](Spot s, bool adopts, std::function<UIwidget*(UIwidget*)> make) {
        b.push_back({s, std::move(make), true, adopts, row});
    };
    auto addButton = [&](Spot s) { add(s, [](UIwidget* p) { return button(p); }); };

    // Row 1: the volcano's doors. Each door draws from the generator as it
    // is built, so their order is part of every deal after the install.
    row = 1;
    const std::vector<int> doors = doorBuildOrder();
    for (std::size_t i = 0; i < doors.size(); ++i) {
        builtDoorIds[i] = doors[i];
        keep(path(tree::TREE_VOLCANO, wid::W_DOORS, doors[i]), false,
             into<VolcanoDoorW>(volcanoDoors[i], [](UIwidget* p) { return new VolcanoDoorW(p); }));
    }
    // Rows 2 to 5: the award's coin, the map's badge and title, the
    // results' stars.
    row = 2;
    add(in(tree::TREE_AWARD_POPUP, wid::W_AWARD_COIN), [](UIwidget* p) { return new MinigameCoinW(p); });
    row = 3;
    keep(tree(tree::TREE_MAP_BADGE), false, [](UIwidget* p) { return new BadgeW(p); });
    row = 4;
    keep(tree(tree::TREE_MAP_LOGO), false, into<MapLogoW>(mapLogo, [](UIwidget* p) { return new MapLogoW(p); }));
    row = 5;
    const std::vector<Spot> stars = starSpots();
    for (int i = 0; i < 3; ++i)
        keep(stars[i], false, into<StatsStarW>(resultStars[i], [](UIwidget* p) { return new StatsStarW(p); }));
    // Row 8: the volcano's results panels.
    row = 8;
    keep(tree(tree::TREE_PANEL_BREATHER), false,
         into<StatsPanelChallengeBreatherW>(statsPanelBreather,
                                            [](UIwidget* p) { return new StatsPanelChallengeBreatherW(p); }));
    keep(tree(tree::TREE_PANEL_HIGH_SCORES), false,
         into<StatsPaneVolcanoScoresW>(statsPaneVolcanoScores,
                                       [](UIwidget* p) { return new StatsPaneVolcanoScoresW(p); }));
    keep(tree(tree::TREE_PANEL_CHALLENGE), false,
         into<StatsPaneChallengeW>(statsPaneChallenge, [](UIwidget* p) { return new StatsPaneChallengeW(p); }));
    keep(tree(tree::TREE_PANEL_ENDURANCE), false,
         into<StatsPaneEnduranceW>(statsPaneEndurance, [](UIwidget* p) { return new StatsPaneEnduranceW(p); }));

    // Rows 10 to 13: the HUD counters and power-ups.
    row = 10;
    keep(textParentOf(tree::TREE_HUD_SCORE), false, [](UIwidget* p) {
        ScoreW* s = score(p, 2, 8, true);
        hudScore = s;
        return s;
    });
    row = 11;
    keep(textParentOf(tree::TREE_HUD_TIMER), false, [](UIwidget* p) {
        ScoreW* s = score(p, 1, 5, false);
        s->separators = 32;
        s->moduli[1] = 6; // tens of seconds
        hudTimer = s;
        return s;
    });
    row = 12;
    keep(textParentOf(tree::TREE_HUD_GOAL), false, [](UIwidget* p) {
        ScoreW* s = score(p, 2, 3, false);
        hudGoal = s;
        return s;
    });
    // The power-ups' costs are set once both exist.
    row = 13;
    static PupW* firstPowerup = nullptr;
    keep(in(tree::TREE_HUD_LEVEL, wid::W_HUD_POWERUP_0), true, [](UIwidget* p) {
        firstPowerup =
            new PupW(p, *uiResources->rects.get(rect::RECT_PUP0_OFF), *uiResources->rects.get(rect::RECT_PUP0_ON));
        hudPowerups[0] = firstPowerup;
        return firstPowerup;
    });
    keep(in(tree::TREE_HUD_LEVEL, wid::W_HUD_POWERUP_1), true, [](UIwidget* p) {
        auto* second =
            new PupW(p, *uiResources->rects.get(rect::RECT_PUP1_OFF), *uiResources->rects.get(rect::RECT_PUP1_ON));
        hudPowerups[1] = second;
        firstPowerup->cost_ = 10;
        second->cost_ = 5;
        return second;
    });

    // Rows 15 and 17: the level HUD's and the minigames' time meters.
    row = 15;
    add(in(tree::TREE_HUD_LEVEL, wid::W_HUD_TIME_METER), [](UIwidget* p) { return new TimeMeterW(p); });
    row = 17;
    for (Spot s : {in(tree::TREE_TIME_METER_A, wid::W_TIME_METER_A), in(tree::TREE_TIME_METER_B, wid::W_TIME_METER_B)})
        add(s, [](UIwidget* p) { return new TimeMeterW(p); });

    // Row 18: buttons that grow under the pointer: the volcano's, the
    // results', the map's, the spare one, the help window's and the
    // volcano's page buttons.
    row = 18;
    for (Spot s :
         {in(tree::TREE_VOLCANO_DIFFICULTY, wid::W_RUN_EASY), in(tree::TREE_VOLCANO_DIFFICULTY, wid::W_RUN_MEDIUM),
          in(tree::TREE_VOLCANO_DIFFICULTY, wid::W_RUN_HARD), in(tree::TREE_VOLCANO_PAGE_BACK, wid::W_VOLCANO_BACK),
          in(tree::TREE_VOLCANO_START, wid::W_VOLCANO_START),
          firstChildOf(in(tree::TREE_RESULTS_CONTINUE, wid::W_RESULTS_CONTINUE_HOLDER)), tree(tree::TREE_MAP_BUTTONS)})
        addButton(s);
    keep(tree(tree::TREE_MAP_PLAY), true, into<ButtonW>(mapPulseButton, button));
    for (Spot s : {firstChildOf(tree(wid::W_SPARE_BUTTON_HOLDER)), in(tree::TREE_HELP_WINDOW, wid::W_HELP_DONE),
                   in(tree::TREE_VOLCANO_BUTTONS, wid::W_VOLCANO_BUTTON_A),
                   in(tree::TREE_VOLCANO_BUTTONS, wid::W_VOLCANO_BUTTON_B),
                   in(tree::TREE_VOLCANO_BUTTONS, wid::W_VOLCANO_BUTTON_C),
                   in(tree::TREE_VOLCANO_BUTTONS, wid::W_VOLCANO_BUTTON_D)})
        addButton(s);
    // Row 19: the swinging signs; the map's volcano sign has no slot.
    row = 19;
    const std::vector<Spot> signs = signSpots();
    for (int i = 0; i < 8; ++i)
        keep(signs[i], false, [i](UIwidget* p) {
            signButtons[i] = new PivotButtonW(p, kSignMin, kSignMax);
            return signButtons[i];
        });
    add(signs[8], [](UIwidget* p) { return new PivotButtonW(p, kSignMin, kSignMax); });
    // Row 20: six more growing buttons: the question's, the options page's
    // and the credits'.
    row = 20;
    for (Spot s : {in(tree::TREE_CONFIRM, wid::W_CONFIRM_YES), in(tree::TREE_CONFIRM, wid::W_CONFIRM_NO),
                   in(tree::TREE_OPTIONS, wid::W_OPTIONS_RESUME), in(tree::TREE_OPTIONS, wid::W_OPTIONS_CREDITS),
                   in(tree::TREE_OPTIONS, wid::W_OPTIONS_CANCEL_QUIT), in(tree::TREE_CREDITS, wid::W_CREDITS_BACK)})
        addButton(s);
    // Row 22: the tutorials' bubble has no placeholder: the tutorial that
    // shows it attaches it.
    row = 22;
    keep(noPlaceholder(), false, [](UIwidget*) { return tutorialInfo = new TutInfoW(); });
    // Rows 23 and 24: the neon arrows: the tutorials' own, two more, and
    // four pointing down.
    row = 23;
    keep(tree(tree::TREE_TUTORIAL_ARROW), false,
         into<NeonArrowW>(tutorialArrow, [](UIwidget* p) { return new NeonArrowW(p); }));
    for (Spot s : {in(tree::TREE_NEON_ARROW_A, wid::W_NEON_ARROW_A), in(tree::TREE_NEON_ARROW_B, wid::W_NEON_ARROW_B)})
        add(s, [](UIwidget* p) { return new NeonArrowW(p); });
    row = 24;
    for (int id : {wid::W_NEON_DOWN_0, wid::W_NEON_DOWN_1, wid::W_NEON_DOWN_2, wid::W_NEON_DOWN_3})
        add(in(tree::TREE_NEON_ARROWS_DOWN, id), [](UIwidget* p) {
            auto* arrow = new NeonArrowW(p);
            arrow->direction = Vec2{0.0f, 1.0f};
            return arrow;
        });

    // Rows 25 to 28: torch glows: white, warm, red, and white again.
    auto torches = [&](std::initializer_list<int> ids, int treeIndex, uint32_t colour) {
        for (int id : ids)
            add(in(treeIndex, id), [colour](UIwidget* p) { return new TorchW(p, colour); });
    };
    row = 25;
    torches({wid::W_HUD_TORCH}, tree::TREE_HUD_LEVEL, 0xFFFFFFFFu);
    torches({wid::W_VOLCANO_TORCH_0, wid::W_VOLCANO_TORCH_1, wid::W_VOLCANO_TORCH_2, wid::W_VOLCANO_TORCH_3,
             wid::W_VOLCANO_TORCH_4, wid::W_VOLCANO_TORCH_5},
            tree::TREE_VOLCANO, 0xFFFFFFFFu);
    row = 26;
    torches({wid::W_VOLCANO_TORCH_6, wid::W_VOLCANO_TORCH_7, wid::W_VOLCANO_TORCH_8, wid::W_VOLCANO_TORCH_9,
             wid::W_VOLCANO_TORCH_10, wid::W_VOLCANO_TORCH_11, wid::W_VOLCANO_TORCH_12},
            tree::TREE_VOLCANO, packColour(1.0f, 0.75f, 0.5f, 0.75f));
    row = 27;
    torches({wid::W_VOLCANO_TORCH_13, wid::W_VOLCANO_TORCH_14, wid::W_VOLCANO_TORCH_15, wid::W_VOLCANO_TORCH_16,
             wid::W_VOLCANO_TORCH_17, wid::W_VOLCANO_TORCH_18, wid::W_VOLCANO_TORCH_19, wid::W_VOLCANO_TORCH_20,
             wid::W_VOLCANO_TORCH_21},
            tree::TREE_VOLCANO, packColour(1.0f, 0.5f, 0.5f, 0.5f));
    row = 28;
    torches({wid::W_VOLCANO_TORCH_22, wid::W_VOLCANO_TORCH_23, wid::W_VOLCANO_TORCH_24, wid::W_VOLCANO_TORCH_25,
             wid::W_VOLCANO_TORCH_26, wid::W_VOLCANO_TORCH_27},
            tree::TREE_VOLCANO, 0xFFFFFFFFu);
    torches({wid::W_MAP_TORCH_3, wid::W_MAP_TORCH_4, wid::W_MAP_TORCH_5, wid::W_MAP_TORCH_6, wid::W_MAP_TORCH_7,
             wid::W_MAP_TORCH_8, wid::W_MAP_TORCH_9, wid::W_MAP_TORCH_10, wid::W_MAP_TORCH_11, wid::W_MAP_TORCH_12,
             wid::W_MAP_TORCH_0, wid::W_MAP_TORCH_1, wid::W_MAP_TORCH_2},
            tree::TREE_MAP, 0xFFFFFFFFu);
    row = 29;
    add(tree(wid::W_LAVA), [](UIwidget* p) { return new LavaW(p); });

    // Rows 30 and 31: the campaign map's level buttons and the level
    // information over them.
    row = 30;
    for (int i = 0; i < 20; ++i)
        add(in(tree::TREE_MAP, wid::W_MAP_LEVEL_0 + i), [i](UIwidget* p) { return new LevelButtonW(p, i); });
    row = 31;
    keep(tree(tree::TREE_LEVEL_INFO), false, [](UIwidget* p) { return new LevelInfoW(p); });

    // Rows 32 and 33: buttons that pulse while hovered: the map's arrows,
    // the help window's.
    for (const Pulse& pulse : pulserSpots()) {
        row = pulse.row;
        add(pulse.spot, [max = pulse.maxScale](UIwidget* p) { return new PulserW(p, 1.0f, max, 750, 0); });
    }

    // Row 34: the options page's sliders: sound effects, ambient sound,
    // music stream.
    row = 34;
    auto slider = [](UIwidget* p) { return new EditVolumeW(p); };
    keep(in(tree::TREE_OPTIONS, wid::W_OPTIONS_SFX), false, into<EditVolumeW>(sfxVolumeSlider, slider));
    keep(in(tree::TREE_OPTIONS, wid::W_OPTIONS_AMBIENT), false, into<EditVolumeW>(ambientVolumeSlider, slider));
    keep(in(tree::TREE_OPTIONS, wid::W_OPTIONS_MUSIC), false, into<EditVolumeW>(streamVolumeSlider, slider));
    return b;
}

// The shared widgets of rows 36 to 48, each tagged with its row; rows 37
// and 42 to 46 are the games' (the fuse rounds' pass button, the tiki
// tower's meter and arrows, the two shops' items, the fuse lights).
std::vector<Build> buildListAfterLeaves()
{
    std::vector<Build> b;
    int row = 36;
    auto add = [&](Spot s, std::function<UIwidget*(UIwidget*)> make, bool kept = false, bool adopts = false) {
        b.push_back({s, std::move(make), kept, adopts, row});
    };
    add(tree(tree::TREE_LEVEL_BUTTON), into<ButtonW>(levelScreenButton, button), true, true);
    // Row 38: the profile screen's growing buttons.
    row = 38;
    add(tree(tree::TREE_PROFILE_ACCEPT), into<ButtonW>(profilePulseButton, button), true, true);
    for (Spot s : {tree(tree::TREE_PROFILE_LIST_BUTTON), tree(tree::TREE_PROFILE_NEW_BUTTON),
                   in(tree::TREE_PROFILE_LIST, wid::W_PROFILE_UP), in(tree::TREE_PROFILE_LIST, wid::W_PROFILE_DOWN),
                   in(tree::TREE_PROFILE_CURRENT, wid::W_PROFILE_CURRENT_A),
                   in(tree::TREE_PROFILE_CURRENT, wid::W_PROFILE_CURRENT_B)})
        add(s, [](UIwidget* p) { return button(p); });
    // Rows 39 to 41: the profile list's entries and the character photos,
    // which tint themselves (the summary's photo is kept, the others stay
    // with their placeholders), then the spare growing button.
    row = 39;
    for (int entry : {wid::W_PROFILE_ROW_0, wid::W_PROFILE_ROW_1, wid::W_PROFILE_ROW_2, wid::W_PROFILE_ROW_3,
                      wid::W_PROFILE_ROW_4, wid::W_PROFILE_NEW_ROW})
        add(in(tree::TREE_PROFILE_LIST, entry), [](UIwidget* p) { return new HotProfileW(p); });
    row = 40;
    for (int photo : {wid::W_PROFILE_PHOTO_0, wid::W_PROFILE_PHOTO_1, wid::W_PROFILE_PHOTO_2, wid::W_PROFILE_PHOTO_3,
                      wid::W_PROFILE_PHOTO_4, wid::W_PROFILE_PHOTO_5, wid::W_PROFILE_PHOTO_6})
        add(firstChildOf(in(tree::TREE_PROFILE_PHOTOS, photo)), [](UIwidget* p) { return new HotPhotoW(p); });
    add(firstChildOf(in(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO)),
        into<HotPhotoW>(profilePhoto, [](UIwidget* p) { return new HotPhotoW(p); }), true);
    row = 41;
    add(tree(wid::W_SPARE_BUTTON), [](UIwidget* p) { return button(p); });
    // Rows 47 and 48, after the credits frame has its clip.
    row = 47;
    add(path(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME),
        into<CreditsW>(creditsScroller, [](UIwidget* p) { return new CreditsW(p); }), true);
    row = 48;
    add(in(tree::TREE_HELP_WINDOW, wid::W_HELP_CONTENT),
        into<HelpW>(helpWindow, [](UIwidget* p) { return new HelpW(p); }), true);
    return b;
}

// The games' registered widgets that are not built yet, by row, then by
// their order within it (a tie keeps the order of registration).
std::vector<Build> buildListOfGames()
{
    std::vector<Registered*> waiting;
    for (int i = 0; i < registeredWidgetCount; ++i)
        if (!registeredWidgets[i].built && registeredWidgets[i].widget.make)
            waiting.push_back(&registeredWidgets[i]);
    std::stable_sort(waiting.begin(), waiting.end(), [](const Registered* a, const Registered* b) {
        return a->widget.row != b->widget.row ? a->widget.row < b->widget.row : a->widget.order < b->widget.order;
    });
    std::vector<Build> b;
    for (Registered* w : waiting) {
        Registered& r = *w;
        b.push_back({spotOf(r.widget),
                     [&r](UIwidget* p) {
                         r.built = true;
                         return r.widget.make(p, r.widget.arg);
                     },
                     r.widget.kept, false, r.widget.row});
    }
    return b;
}

// Widgets that get a clip rectangle of their own size.
std::vector<Spot> clipSpots()
{
    std::vector<Spot> s;
    for (Spot x :
         {in(tree::TREE_PROFILE_SUMMARY, wid::W_SUMMARY_PHOTO), in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_0),
          in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_1), in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_2),
          in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_3), in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_4),
          in(tree::TREE_PROFILE_PHOTOS, wid::W_PROFILE_PHOTO_5),
          in(tree::TREE_PROFILE_SUMMARY_COPY, wid::W_SUMMARY_COPY_FRAME)})
        s.push_back(firstChildOf(x)); // its first child gets the clip
    return s;
}

constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr unsigned kAutoFit = 0x10;
constexpr unsigned kTintWhite192 = 0xC0FFFFFFu;

// The checks the install makes before it builds anything; the first failure
// is the answer.
std::string checkLayout(const std::vector<std::vector<Build>*>& lists)
{
    UIResourceSet& ui = *uiResources;
    for (const std::vector<Build>* list : lists)
        for (const Build& b : *list)
            if (b.spot.look != Spot::None && !resolve(b.spot))
                return "the placeholder " + b.spot.describe();
    for (int r : {rect::RECT_PUP0_OFF, rect::RECT_PUP0_ON, rect::RECT_PUP1_OFF, rect::RECT_PUP1_ON})
        if (!ui.rects.get(r))
            return "UI rect " + std::to_string(r);
    if (!ui.fonts.get(font::FONT_MAIN) || !ui.fonts.get(font::FONT_TEXT))
        return "the fonts of the counters";
    for (const Spot& s : clipSpots()) {
        UIwidget* w = resolve(s);
        if (!w || !w->firstChild)
            return "the clipped " + firstChildOf(s).describe();
    }
    for (const Spot& s : signSpots())
        if (const char* why = PivotButtonW::checkChildren(resolve(s)))
            return "a usable sign at " + s.describe() + " (" + why + ")";
    for (const Pulse& p : pulserSpots())
        if (!asScaling(resolve(p.spot)))
            return "a scaling group at " + p.spot.describe();
    for (const Spot& s : starSpots())
        if (!asScaling(resolve(s)))
            return "a scaling group at " + s.describe();
    for (int t : kLeafTrees) {
        UIwidget* root = ui.widgetTrees.get(t);
        int leaves = 0;
        for (UIwidget* c = root ? root->firstChild : nullptr; c; c = c->nextSibling) {
            if (!c->firstChild)
                continue;
            if (const char* why = LeafW::checkChildren(c))
                return "a usable leaf in tree " + std::to_string(t) + " (" + why + ")";
            ++leaves;
        }
        if (leaves < 5)
            return "five leaves in tree " + std::to_string(t);
    }
    for (int t : kSparkleTrees)
        if (!ui.widgetTrees.get(t))
            return "the sparkles' tree " + std::to_string(t);
    UIwidgetT* name = asText(ui.findWidget(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_BOX));
    if (!name || !name->parent)
        return "the profile name text " + in(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_BOX).describe();
    if (!ui.findWidgetPath(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME))
        return "the placeholder " + path(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME).describe();
    if (!ui.widgetTrees.get(tree::TREE_MAP_CAMPAIGN_HINTS) ||
        !ui.findWidget(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT))
        return "the tinted pictures' trees";
    if (!ui.findWidget(tree::TREE_CREDITS, wid::W_CREDITS_EXTRA))
        return "the placeholder " + in(tree::TREE_CREDITS, wid::W_CREDITS_EXTRA).describe();
    if (!asText(ui.widgetTrees.get(tree::TREE_EMPTY_TEXT)))
        return "the text of tree " + std::to_string(tree::TREE_EMPTY_TEXT);
    if (!asScaling(ui.widgetTrees.get(tree::TREE_POPUP_HOLDER)))
        return "the popup overlay, tree " + std::to_string(tree::TREE_POPUP_HOLDER);
    for (int i = 0; i < registeredWidgetCount; ++i) {
        const GameWidget& w = registeredWidgets[i].widget;
        if (registeredWidgets[i].built || !w.make || !w.check)
            continue;
        if (const char* why = w.check(resolve(spotOf(w)), w.arg))
            return "a usable placeholder " + spotOf(w).describe() + " (" + why + ")";
    }
    return {};
}

// Builds rows first to last in order: of each row the shared widgets, then
// the games'.
void buildRows(int first, int last, const std::vector<Build>& shared, const std::vector<Build>& games)
{
    for (int row = first; row <= last; ++row)
        for (const std::vector<Build>* list : {&shared, &games})
            for (const Build& b : *list) {
                if (b.row != row)
                    continue;
                UIwidget* w = b.make(resolve(b.spot));
                if (b.kept && w)
                    made.push_back({w, b.adopts});
            }
}

// Every child of a leaf tree that has children gets a leaf, packed from the
// start of the group; every child of a sparkle tree gets a sparkle.
void makeLeavesAndSparkles()
{
    UIResourceSet& ui = *uiResources;
    std::vector<LeafW*>* groups[2] = {&leafGroupA, &leafGroupB};
    for (int g = 0; g < 2; ++g) {
        UIwidget* root = ui.widgetTrees.get(kLeafTrees[g]);
        std::vector<LeafW*>& group = *groups[g];
        group.assign(static_cast<size_t>(root->countDescendants()), nullptr);
        size_t next = 0;
        for (UIwidget* c = root->firstChild; c; c = c->nextSibling)
            if (c->firstChild && next < group.size())
                group[next++] = new LeafW(c, -10.0f, 10.0f);
    }
    for (int t : kSparkleTrees)
        for (UIwidget* c = ui.widgetTrees.get(t)->firstChild; c; c = c->nextSibling)
            new SparkleW(c);
}

void makeProfileNameEntry()
{
    UIwidgetT* text = asText(uiResources->findWidget(tree::TREE_PROFILE_NAME, wid::W_PROFILE_NAME_BOX));
    text->setVisible(false);
    auto* edit = new UIwidgetEdit(text->parent, text->font, 32);
    edit->scale = text->scale;
    edit->maxScale = text->maxScale;
    edit->textFlags |= kAutoFit;
    edit->allowChars = kNameLetters;
    edit->onChange = keyPressSound;
    profileNameEdit = edit;
    made.push_back({edit, false});
}

} // namespace

void tintTexturedImages(UIwidget* root, const QMSprite* image, unsigned colour)
{
    if (!root)
        return;
    if (UIwidgetI* i = asImage(root); i && i->sprite == image)
        i->colour = colour;
    for (UIwidget* c = root->firstChild; c; c = c->nextSibling)
        tintTexturedImages(c, image, colour);
}

bool installGameWidgets(std::string* error)
{
    if (installed || !uiResources)
        return installed;
    std::vector<Build> shared = buildList(), games = buildListOfGames();
    for (Build& b : buildListAfterLeaves())
        shared.push_back(std::move(b));
    const std::string missing = checkLayout({&shared, &games});
    if (!missing.empty()) {
        if (error)
            *error = "the layout lacks " + missing;
        return false;
    }
    UIResourceSet& ui = *uiResources;
    ui.fonts.get(font::FONT_TEXT)->setAlias(1, ui.fonts.get(font::FONT_MAIN), -8.0f);
    buildRows(1, 34, shared, games);
    // Row 35: the leaves and sparkles; then the children a game scales, and
    // the clips of their own size, the shared ones before a game's.
    makeLeavesAndSparkles();
    buildRows(35, 35, shared, games);
    buildRows(kRowScaling, kRowScaling, shared, games);
    for (const Spot& s : clipSpots())
        clipToOwnSize(resolve(s)->firstChild);
    buildRows(kRowClips, kRowClips, shared, games);
    buildRows(36, 37, shared, games);
    makeProfileNameEntry();
    buildRows(38, 46, shared, games);
    clipToOwnSize(ui.findWidgetPath(tree::TREE_CREDITS, wid::W_CREDITS_AREA, wid::W_CREDITS_FRAME));
    buildRows(47, kInstallRows, shared, games);
    QMSprite* cursorImage = ui.images.get(img::IMG_CURSOR);
    tintTexturedImages(ui.widgetTrees.get(tree::TREE_MAP_CAMPAIGN_HINTS), cursorImage, kTintWhite192);
    tintTexturedImages(ui.findWidget(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT), cursorImage, kTintWhite192);
    const char16_t* extra = ui.strings.get(str::STR_CREDITS_EXTRA);
    if (!extra || !extra[0])
        ui.findWidget(tree::TREE_CREDITS, wid::W_CREDITS_EXTRA)->setVisible(false);
    asText(ui.widgetTrees.get(tree::TREE_EMPTY_TEXT))->setTextRaw(u"", true);
    setupLeafAngles();
    installed = true;
    return true;
}

bool gameWidgetsInstalled() { return installed; }

bool registerGameWidget(const GameWidget& widget)
{
    if (widget.row < 1 || widget.row > kRowClips)
        return false;
    Registered* slot = nullptr;
    for (int i = 0; i < registeredWidgetCount && !slot; ++i)
        if (registeredWidgets[i].widget.tree == widget.tree && registeredWidgets[i].widget.id == widget.id)
            slot = &registeredWidgets[i];
    if (!slot) {
        if (registeredWidgetCount >= kGameWidgets)
            return false;
        slot = &registeredWidgets[registeredWidgetCount++];
    }
    slot->widget = widget;
    if (installed && !slot->built && widget.make)
        if (UIwidget* placeholder = resolve(spotOf(widget))) {
            if (widget.check && widget.check(placeholder, widget.arg))
                return false;
            slot->built = true;
            UIwidget* w = widget.make(placeholder, widget.arg);
            if (w && widget.kept)
                made.push_back({w, false});
        }
    return true;
}

void forgetGameWidgetRegistrations()
{
    for (int i = 0; i < registeredWidgetCount; ++i)
        if (registeredWidgets[i].widget.forget)
            registeredWidgets[i].widget.forget();
    for (Registered& r : registeredWidgets)
        r = Registered{};
    registeredWidgetCount = 0;
    for (GameDoor& d : gameDoors)
        d = GameDoor{};
    gameDoorCount = 0;
    for (auto*& clear : hoverMarks)
        clear = nullptr;
    hoverMarkCount = 0;
}

bool registerHoverMark(void (*clear)())
{
    for (int i = 0; i < hoverMarkCount; ++i)
        if (hoverMarks[i] == clear)
            return true;
    if (!clear || hoverMarkCount >= kHoverMarks)
        return false;
    hoverMarks[hoverMarkCount++] = clear;
    return true;
}

void clearHoverMarks()
{
    for (int i = 0; i < hoverMarkCount; ++i)
        hoverMarks[i]();
}

void forgetGameWidgets()
{
    made.clear();
    std::fill(std::begin(builtDoorIds), std::end(builtDoorIds), 0);
    installed = false;
}

bool registerVolcanoDoor(int placeholderId, int order)
{
    for (const int run : kRunDoorIds)
        if (run == placeholderId)
            return false;
    GameDoor* slot = nullptr;
    for (int i = 0; i < gameDoorCount && !slot; ++i)
        if (gameDoors[i].placeholderId == placeholderId)
            slot = &gameDoors[i];
    if (!slot) {
        if (gameDoorCount >= kGameDoors)
            return false;
        slot = &gameDoors[gameDoorCount++];
    }
    *slot = {placeholderId, order};
    return true;
}

VolcanoDoorW* volcanoDoorOn(int placeholderId)
{
    for (int i = 0; i < kVolcanoDoorSlots; ++i)
        if (volcanoDoors[i] && builtDoorIds[i] == placeholderId)
            return volcanoDoors[i];
    return nullptr;
}

void removeGameWidgets()
{
    if (!installed)
        return;
    showStatsPanel(-1, false);
    showPopup(-1);
    // The deepest first, so no widget is deleted with another's subtree and
    // then again. A widget that took its placeholder's children gives them
    // back: they are the layout's, and sequences may still name them.
    auto depth = [](const UIwidget* w) {
        int d = 0;
        for (; w->parent; w = w->parent)
            ++d;
        return d;
    };
    std::stable_sort(made.begin(), made.end(),
                     [&](const Made& a, const Made& b) { return depth(a.widget) > depth(b.widget); });
    for (const Made& m : made) {
        UIwidget* w = m.widget;
        UIwidget* placeholder = w->parent;
        if (placeholder)
            placeholder->removeChild(w);
        if (m.adopts)
            while (UIwidget* c = w->firstChild) {
                w->removeChild(c);
                if (placeholder)
                    placeholder->addChild(c);
                else
                    delete c;
            }
        delete w;
    }
    made.clear();
    for (int i = 0; i < registeredWidgetCount; ++i) {
        Registered& r = registeredWidgets[i];
        if (r.built && r.widget.forget)
            r.widget.forget();
        r.built = false;
    }
    hudScore = hudTimer = hudGoal = nullptr;
    hudPowerups[0] = hudPowerups[1] = nullptr;
    mapPulseButton = levelScreenButton = profilePulseButton = nullptr;
    profileNameEdit = nullptr;
    sfxVolumeSlider = ambientVolumeSlider = streamVolumeSlider = nullptr;
    profilePhoto = nullptr;
    creditsScroller = nullptr;
    for (PivotButtonW*& sign : signButtons)
        sign = nullptr;
    leafGroupA.clear();
    leafGroupB.clear();
    mapLogo = nullptr;
    for (VolcanoDoorW*& d : volcanoDoors)
        d = nullptr;
    std::fill(std::begin(builtDoorIds), std::end(builtDoorIds), 0);
    helpWindow = nullptr;
    for (StatsStarW*& s : resultStars)
        s = nullptr;
    tutorialInfo = nullptr;
    tutorialArrow = nullptr;
    forgetStatsPanels();
    installed = false;
}
