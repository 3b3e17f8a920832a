// The results panels on the project's layout: each game's tally, stars and
// commit, the click that finishes a tally, the comment pick, and the volcano
// run's summary, endurance panel and top-five table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "games/GameFactory.h"
#include "games/bash/BashGame.h"
#include "games/bash/BashResults.h"
#include "games/firework/RocketResults.h"
#include "games/fuse/FuseResults.h"
#include "games/fuse/Fusetastic.h"
#include "games/snap/SnapGame.h"
#include "games/snap/SnapResults.h"
#include "games/stall/FruitGame.h"
#include "games/stall/StallResults.h"
#include "games/tiki/TikiResults.h"
#include "platform/CrtRand.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "state/TileKinds.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "support/TestRegistry.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/ProjectLayout.h"
#include "widgets/GameIndicators.h"
#include "widgets/Installer.h"
#include "widgets/MapPanels.h"
#include "widgets/StatsPanels.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Stands in for the board's effects while a panel runs: every sound and every sparkle position is
// kept in the order it was asked for, and nothing is played or drawn. A sound's position is
// dropped, so tests can tell which sounds came and how often, but not where.
struct ResultsFx : BoardFx {
    std::vector<Sfx> sounds;
    std::vector<std::pair<float, float>> sparkles;
    void sound(Sfx s, float, float) override { sounds.push_back(s); }
    void sparkles12(float x, float y) override { sparkles.emplace_back(x, y); }
    int count(Sfx s) const
    {
        int n = 0;
        for (Sfx x : sounds)
            n += x == s;
        return n;
    }
};

// What the popping-stacks game leaves for its panel, held where the game
// holds it.
void setBashResults(const BashResults& r)
{
    // The run is taken by reference, so these writes reach the state the game itself holds and the
    // panel later reads. They have to come before showStatsPanel.
    BashRun& run = BashGame::run();
    run.coinsCollected = r.coinsCollected;
    run.targetsHit = r.targetsHit;
    run.clocksHit = r.clocksHit;
    run.misses = r.misses;
    run.missedTargets = r.missedTargets;
}

// A one-column picture of `rows` cells registered under the kind.
TilePicture* picture(int id, int rows)
{
    // The root is a local and is gone when this returns, so the registered picture must have taken
    // what it needs from the tree by then.
    UIwidget root(UIrect{0, 0, 72, 36.0f * rows});
    auto* column = new UIwidget(UIrect{0, 0, 72, 36.0f * rows});
    root.addChild(column);
    // Every box has the same rectangle at 0, 0. What counts is the shape of the tree: a column,
    // one box per cell, one image in each box.
    for (int j = 0; j < rows; ++j) {
        auto* box = new UIwidget(UIrect{0, 0, 72, 36});
        box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
        column->addChild(box);
    }
    return registerTilePicture(id, 1, rows, "test", nullptr, &root, UIrect{});
}

// The decimal text is plain ASCII, a minus sign included, so widening it character by character
// gives the right UTF-16 text to compare with a widget's.
std::u16string digits(int n)
{
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// A null widget, a widget of another type and a text widget without text all give "(none)". A
// failed lookup then fails the comparison with a readable value instead of crashing the test.
std::u16string textOf(UIwidget* w)
{
    auto* t = dynamic_cast<UIwidgetT*>(w);
    return t && t->text ? std::u16string(t->text) : u"(none)";
}

// Gives null for a null widget and for one without children. textOf accepts that null, so the two
// can be chained.
UIwidget* lastChildOf(UIwidget* w)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    while (c && c->nextSibling)
        c = c->nextSibling;
    return c;
}

// Counts children from 1, so nth(w, 1) is the first child. A null widget or a place past the last
// child gives null, which lets calls nest as in nth(nth(row, 2), 2) without checks between them.
UIwidget* nth(UIwidget* w, int n)
{
    UIwidget* c = w ? w->firstChild : nullptr;
    for (; c && n > 1; --n)
        c = c->nextSibling;
    return c;
}

// Sets up the globals the panels work through: the UI resources, the board effects, the installed
// widgets, a selected profile with its level set, and clean game runs. A test then calls level(),
// fills in the game's results, shows the panel and finishes it. Much of this state is global and
// outlives a test, so TearDown has to undo it.
class StatsPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        // The global has to point at the loaded layout before installGameWidgets runs below,
        // because the install builds the panels on that layout.
        uiResources = resources.get();
        setBoardFx(&fx);
        LevelState::resetToStart();
        // The games' panels, registered as the level screen does, are built
        // by the install.
        registerGames();
        std::string why;
        ASSERT_TRUE(installGameWidgets(&why)) << why;
        setProfileFactory(createPelnoraProfile);
        ASSERT_TRUE(selectProfile(u"Tally"));
        // The pointer leads into the selected profile, which owns the set, so it is good only
        // while that profile stays selected.
        set = &currentProfile()->set(0);
        // Set 0 with level 2 current is why the tests look for the best score at levelRecord(0,
        // 2).
        set->current = 2;
        currentLevelSet = set;
        resetHighScores();
        // The runs of the games are shared by all tests in the program, so coins, hits or rounds
        // of an earlier test would otherwise show up in this one's tally.
        SnapGame::run().coins = 0;
        setBashResults({});
        Fusetastic::resetState();
    }
    void TearDown() override
    {
        // The widgets go first, while the layout they were installed on is still loaded and
        // uiResources still points at it.
        removeGameWidgets();
        resultsHooks = {};
        // Cleared before the profile is deselected, since the set belongs to that profile.
        currentLevelSet = nullptr;
        selectProfile(nullptr);
        setProfileFactory(nullptr);
        freeTilePictureRegistry();
        LevelState::resetToStart();
        // The level is owned by def, which dies with the fixture, so the global must not keep
        // pointing at it.
        LevelState::level = nullptr;
        setBoardFx(nullptr);
        uiResources = nullptr;
    }
    // The running level: its board mode, time limit and star targets.
    LevelDef& level(int boardMode, float timeLimit = 120, std::vector<float> targets = {150, 300, 450})
    {
        // A second call in the same test replaces and destroys the earlier level, so a reference
        // returned by an earlier call must not be used afterwards. LevelState::level is pointed at
        // the new one before this returns.
        def = std::make_unique<LevelDef>(u"l", 0, boardMode, 0, 10, 6, 72.0f, 36.0f);
        def->timeLimit = timeLimit;
        auto* p = new GameParams;
        // Reads three entries whatever the list's length, so a caller must give at least three
        // targets. The star rule for targets looks at entries 1 and 2; entry 0 takes no part in
        // it.
        for (int i = 0; i < 3; ++i)
            p->starTargets[i] = targets[static_cast<size_t>(i)];
        def->setParams(p);
        LevelState::level = def.get();
        return *def;
    }
    // Null when no panel is up and also when the panel is of another type, such as the volcano's
    // summary, so callers assert on it before use.
    static StatsPaneMainW* mainPanel() { return dynamic_cast<StatsPaneMainW*>(currentStatsPanel); }
    // In a tally line the number is the first child and the label the second.
    static std::u16string tallyNumber(int lineId)
    {
        return textOf(nth(uiResources->findWidget(tree::TREE_TALLY, lineId), 1));
    }

    ResultsFx fx;
    RecordingRenderer renderer;
    FakeInput input;
    // Declared before the resources and the level, so it is destroyed after them.
    testsupport::ScopedRegistryHome home{"results"};
    std::unique_ptr<UIResourceSet> resources;
    std::unique_ptr<LevelDef> def;
    // Not owned: it points into the current profile and is set again for each test.
    LevelSetProgress* set = nullptr;
};

TEST(StarRules, ThresholdsOfEachPanel)
{
    // Memory pairs: above a half of the time left is three, above a quarter two.
    EXPECT_EQ(stars::fromShare(0.5f), 2);
    // The share's limits are exclusive: exactly 0.5 still gives two stars and exactly 0.25 one, so
    // each limit is tried at its value and just above it.
    EXPECT_EQ(stars::fromShare(0.51f), 3);
    EXPECT_EQ(stars::fromShare(0.25f), 1);
    EXPECT_EQ(stars::fromShare(0.26f), 2);
    // Popping stacks and fuse: bonus 50 and 75.
    EXPECT_EQ(stars::fromBonus(49), 1);
    // The bonus limits are inclusive, unlike the share's: exactly 50 already gives two stars and
    // exactly 75 three.
    EXPECT_EQ(stars::fromBonus(50), 2);
    EXPECT_EQ(stars::fromBonus(74.9f), 2);
    EXPECT_EQ(stars::fromBonus(75), 3);
    // Tiki, firework, stall: one for each of targets 1 and 2 reached, when won.
    const float t[3] = {0, 200, 300};
    EXPECT_EQ(stars::fromTargets(true, 199, t), 1);
    EXPECT_EQ(stars::fromTargets(true, 200, t), 2);
    EXPECT_EQ(stars::fromTargets(true, 300, t), 3);
    // A lost level keeps one star even with both targets reached, and a won level without any
    // targets gets one as well.
    EXPECT_EQ(stars::fromTargets(false, 300, t), 1);
    EXPECT_EQ(stars::fromTargets(true, 300, nullptr), 1);
}

// Each game's panel counted to its end and committed: the tally's three
// numbers, the money paid, the best score kept and the stars added.
TEST_F(StatsPanels, EachPanelTalliesPaysRecordsAndAddsItsStarsOnce)
{
    // Each case arranges a finished level and names the expected points, bonus and stars. The
    // total is not listed, because it must equal points plus bonus. The arrange functions capture
    // the fixture, so they can call level().
    struct Case {
        const char* name;
        int boardMode;
        bool won;
        std::function<void()> arrange;
        int points, bonus, stars;
    } cases[] = {
        {"snap at exactly half the time", BoardMode::kSnap, true,
         [&] {
             level(BoardMode::kSnap, 120);
             SnapGame::run().coins = 120;
             LevelState::goalStart = 10;
             // The bonus expected is three times the whole part of share x 2 x goalStart: 0.5 x 20
             // = 10, times 3 is 30. A share of exactly one half stays at two stars.
             LevelState::timeLeft = 59; // (59 + 1) / 120 = 0.5
         },
         120, 30, 2},
        {"snap with more than half left", BoardMode::kSnap, true,
         [&] {
             level(BoardMode::kSnap, 120);
             SnapGame::run().coins = 50;
             LevelState::goalStart = 10;
             // (80 + 1) / 120 = 0.675, and 0.675 x 20 = 13.5 is cut to 13 before it is tripled,
             // which gives 39 and not 40.
             LevelState::timeLeft = 80; // 0.675: 3 x int(13.5)
         },
         50, 39, 3},
        {"snap won within its first second", BoardMode::kSnap, true,
         [&] {
             level(BoardMode::kSnap, 10);
             LevelState::goalStart = 30;
             // The added second lets the share pass 1, and it is not capped: 1.1 x 60 = 66, times
             // 3 is 198.
             LevelState::timeLeft = 10; // (10 + 1) / 10 = 1.1: 3 x int(66)
         },
         0, 198, 3},
        {"snap untimed", BoardMode::kSnap, true,
         [&] {
             // With a time limit of 0 there is no share to take. The bonus is 0 and the level gets
             // one star, even though timeLeft has run to -30.
             level(BoardMode::kSnap, 0);
             SnapGame::run().coins = 10;
             LevelState::goalStart = 10;
             LevelState::timeLeft = -30;
         },
         10, 0, 1},
        {"popping at double difficulty", BoardMode::kBash, true,
         [&] {
             level(BoardMode::kBash);
             LevelState::difficultyMultiplier = 2;
             // 7 coins at double difficulty are 14 points. 3 hits out of 3 + 1 shots are 75 in a
             // hundred, doubled to a bonus of 150; the two clocks do not enter into it.
             setBashResults({7, 3, 2, 1, 0}); // coins, hits, clocks, misses, missed
         },
         14, 150, 3},
        {"popping without a hit or a miss", BoardMode::kBash, true, [&] { level(BoardMode::kBash); }, 0, 0, 1},
        {"fuse with a quarter of its time left", BoardMode::kFuse, true,
         [&] {
             level(BoardMode::kFuse, 120);
             LevelState::powerupPoints = 40;
             // The bonus measures the time left against half the limit: 30 of 60 seconds is 50,
             // which is just enough for two stars.
             LevelState::timeLeft = 30; // 30 / 60
         },
         40, 50, 2},
        {"firework won past both targets", BoardMode::kFirework, true,
         [&] {
             level(BoardMode::kFirework, 300, {0, 200, 240});
             // A won firework level gets a fifth of its points on top: 200 + 40 = 240. That
             // exactly meets the last target, so the stars are judged on the total with its bonus.
             LevelState::powerupPoints = 200;
         },
         200, 40, 3},
        {"firework lost", BoardMode::kFirework, false,
         [&] {
             // All targets are 0 and so would be reached by any score. The single star and the
             // missing bonus therefore come from the loss alone.
             level(BoardMode::kFirework, 300, {0, 0, 0});
             LevelState::powerupPoints = 90;
         },
         90, 0, 1},
        {"tiki won, bonus capped at a hundred", BoardMode::kTiki, true,
         [&] {
             // 600 points and the capped bonus of 100 make 700, one short of the last target of
             // 701, so the level gets two stars and not three.
             level(BoardMode::kTiki, 300, {0, 300, 701});
             hudScore->target() = 600;
         },
         600, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything is reset before arrange runs; the other way round the reset would wipe the
        // values the case has just set.
        LevelState::resetToStart();
        SnapGame::run().coins = 0;
        setBashResults({});
        c.arrange();
        // Money and stars add up from case to case, so each case is checked by its difference from
        // the values read here.
        const int money = currentProfile()->money;
        // Five stars are worth one badge, so this sum does not jump when stars turn into a badge:
        // 4 stars plus 3 become 1 badge and 2 stars, and 5 + 2 is still 7.
        const int stars = set->stars + 5 * set->badges;
        // The cases share one record. Without clearing it, the second case's 89 could not replace
        // the first case's 150.
        levelRecord(0, 2) = HighScoreEntry{};
        showStatsPanel(c.boardMode, c.won);
        StatsPaneMainW* panel = mainPanel();
        ASSERT_NE(panel, nullptr);
        // The stars earned are settled when the panel is shown, before any of them lights.
        EXPECT_EQ(panel->starsEarned, c.stars);
        finishStatsPanel();
        const int total = c.points + c.bonus;
        EXPECT_EQ(tallyNumber(wid::W_TALLY_POINTS), digits(c.points));
        EXPECT_EQ(tallyNumber(wid::W_TALLY_BONUS), digits(c.bonus));
        EXPECT_EQ(tallyNumber(wid::W_TALLY_TOTAL), digits(total));
        EXPECT_EQ(currentProfile()->money, money + total);
        EXPECT_EQ(levelRecord(0, 2).score, total);
        // A total of 0 does not enter the record, which keeps the "---" name of an empty entry.
        EXPECT_EQ(std::u16string(levelRecord(0, 2).name), total > 0 ? u"Tally" : u"---");
        EXPECT_EQ(set->stars + 5 * set->badges, stars + c.stars);
        // A second continue (a double click) pays and adds nothing more.
        finishStatsPanel();
        EXPECT_EQ(currentProfile()->money, money + total);
        EXPECT_EQ(set->stars + 5 * set->badges, stars + c.stars);
        LevelState::difficultyMultiplier = 1;
    }
}

// A level left from its results page before its stars have lit, as a
// player's quick continue does: the panel lights every star it earned, the
// badge counts each and the level set books the same on a game's own panel;
// a board mode without a panel of its own shows none and books nothing.
TEST_F(StatsPanels, ALevelLeftAtOnceShowsCountsAndBooksTheSameStars)
{
    constexpr int kNoPanelMode = 0x7000000; // a board mode no game registered a panel for
    struct Case {
        const char* name;
        int boardMode;
        bool won;
        std::vector<float> targets;
        float score; // the score counter, or the firework's power-up points
        int stars, money;
    } cases[] = {
        {"a lost stall level", BoardMode::kFruit, false, {0, 100, 200}, 0, 1, 0},
        {"a firework level won past both targets", BoardMode::kFirework, true, {0, 100, 200}, 200, 3, 240},
        {"no panel of its own, won", kNoPanelMode, true, {0, 100, 500}, 100, 0, 0},
        {"no panel of its own, lost", kNoPanelMode, false, {0, 100, 500}, 300, 0, 0},
    };
    // The badge needs a parent widget, so the test gives it a card of its own. The card lives to
    // the end of the test body, past the last use of the badge's count.
    UIwidget card(UIrect{0, 0, 200, 120});
    new BadgeW(&card);
    ASSERT_NE(MapPanels::badge, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelState::resetToStart();
        level(c.boardMode, 300, c.targets);
        // The score goes to both places because the panels read different ones. For the firework
        // case 200 points plus a fifth make the 240 expected as money.
        LevelState::powerupPoints = static_cast<int>(c.score);
        hudScore->target() = c.score;
        const int money = currentProfile()->money;
        const int booked = set->stars + 5 * set->badges;
        showStatsPanel(c.boardMode, c.won);
        auto* panel = dynamic_cast<StatsPanelMapW*>(currentStatsPanel);
        // Read after the panel is shown and before it is finished, so the difference below is what
        // finishing adds to the badge.
        const int counted = MapPanels::badge->pendingStars;
        if (c.boardMode == kNoPanelMode)
            EXPECT_EQ(currentStatsPanel, nullptr) << "no panel shows";
        else
            ASSERT_NE(panel, nullptr) << "a game's level ends on its panel";
        // No update has run since the panel was shown, so no star has had time to light. Finishing
        // must light, count and book all of them by itself.
        finishStatsPanel();
        EXPECT_EQ(MapPanels::badge->pendingStars - counted, c.stars) << "the badge's count";
        EXPECT_EQ(set->stars + 5 * set->badges - booked, c.stars) << "the set's stars";
        EXPECT_EQ(currentProfile()->money - money, c.money);
        if (panel) {
            EXPECT_EQ(panel->starsLit, c.stars) << "the panel's stars";
            int lit = 0;
            // An entry of resultStars may be null, hence the check before its lit flag is read.
            for (StatsStarW* s : resultStars)
                lit += s && s->lit;
            EXPECT_EQ(lit, c.stars) << "the stars lit on the page";
        }
        // The score counter belongs to the HUD and not to the level, so it is put back by hand for
        // the next case.
        hudScore->target() = 0;
    }
}

// The points line of a panel is labelled with the name the level's HUD gives
// the same figure: the memory pairs and popping stacks count coins, the
// firework and fuse games the crowd points.
TEST_F(StatsPanels, ThePointsLabelNamesTheFigureTheHudCountsThere)
{
    const struct {
        int boardMode, hudTree, hudCaption;
    } cases[] = {
        {BoardMode::kSnap, tree::TREE_SNAP_HUD, 2052},
        {BoardMode::kBash, tree::TREE_POPPING_HUD, 12607},
        {BoardMode::kFirework, tree::TREE_HUD_LEVEL, wid::W_HUD_POINTS_CAPTION},
        {BoardMode::kFuse, tree::TREE_HUD_LEVEL, wid::W_HUD_POINTS_CAPTION},
    };
    // Folds A to Z only and leaves every other character alone. The label and the HUD caption may
    // differ in capitals but not in wording.
    auto lower = [](std::u16string t) {
        for (char16_t& c : t)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return t;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boardMode);
        level(c.boardMode);
        showStatsPanel(c.boardMode, true);
        // Child 2 of the points line is its label; child 1 is the number.
        const std::u16string label = textOf(nth(uiResources->findWidget(tree::TREE_TALLY, wid::W_TALLY_POINTS), 2));
        const std::u16string hud = textOf(uiResources->findWidget(c.hudTree, c.hudCaption));
        EXPECT_EQ(lower(label), lower(hud));
    }
}

// A level may be shown with no level set behind it. The panel still runs and finishes, but with 40
// points scored neither the money nor the record may change.
TEST_F(StatsPanels, WithoutALevelSetNothingIsPaidOrRecorded)
{
    level(BoardMode::kFuse, 120);
    LevelState::powerupPoints = 40;
    currentLevelSet = nullptr;
    const int money = currentProfile()->money;
    showStatsPanel(BoardMode::kFuse, true);
    finishStatsPanel();
    EXPECT_EQ(currentProfile()->money, money);
    EXPECT_EQ(levelRecord(0, 2).score, 0);
}

TEST_F(StatsPanels, AClickDuringTheTallyFinishesItsLinesAndLightsTheNextStar)
{
    level(BoardMode::kFirework, 300, {0, 10, 20});
    LevelState::powerupPoints = 100;
    showStatsPanel(BoardMode::kFirework, true);
    StatsPaneMainW* panel = mainPanel();
    ASSERT_NE(panel, nullptr);
    // 160 steps of 16 ms are 2.56 s. The panel's clock starts at -2, so it stands near 0.56 here:
    // the title line is up and the points line is not.
    for (int i = 0; i < 160; ++i) // past the start pause and into the title line
        panel->update(16);
    ASSERT_TRUE(panel->lineShown[StatsPaneMainW::Title]);
    ASSERT_FALSE(panel->lineShown[StatsPaneMainW::Points]);
    // Drops the sounds made so far, so that the counts below belong to the click alone.
    fx.sounds.clear();
    input.pressAt(400, 300);
    panel->update(16);
    // The panel clears the button's bit once it has acted on the press; otherwise the same press
    // could light a second star.
    EXPECT_EQ(input->pressed & MouseLeft, 0) << "the click is used up";
    // One sound and one sparkle for each of the three number lines, which the click finishes
    // together.
    EXPECT_EQ(fx.count(Sfx::Spend), 3);
    ASSERT_EQ(fx.sparkles.size(), 3u);
    EXPECT_EQ(fx.sparkles[0], std::make_pair(620.0f, 205.0f));
    EXPECT_EQ(fx.sparkles[1], std::make_pair(620.0f, 240.0f));
    EXPECT_EQ(fx.sparkles[2], std::make_pair(620.0f, 330.0f));
    EXPECT_EQ(tallyNumber(wid::W_TALLY_TOTAL), u"120");
    // 120 passes both targets, so three stars are earned, yet the click that ends the tally lights
    // just the first.
    EXPECT_EQ(panel->starsLit, 1);
    EXPECT_TRUE(resultStars[0]->lit);
    EXPECT_FALSE(resultStars[1]->lit);
    // Each further click lights one more.
    input.pressAt(400, 300);
    panel->update(16);
    EXPECT_EQ(panel->starsLit, 2);
}

TEST_F(StatsPanels, TheTallyCountsUpWithItsSoundsAndTheStarsFollowASecondApart)
{
    level(BoardMode::kFirework, 300, {0, 0, 0});
    LevelState::powerupPoints = 100;
    showStatsPanel(BoardMode::kFirework, true);
    StatsPaneMainW* panel = mainPanel();
    ASSERT_NE(panel, nullptr);
    std::vector<int> litAt;
    // 800 steps of 16 ms are 12.8 s, enough for the third star, which is due about 9 s in.
    for (int step = 0; step < 800; ++step) {
        const int before = panel->starsLit;
        panel->update(16);
        // Notes the step at which the count of lit stars changes. Two stars lighting in one step
        // would leave a single entry, and the size check below would fail.
        if (panel->starsLit != before)
            litAt.push_back(step);
    }
    EXPECT_EQ(fx.count(Sfx::Powerup1), 1);
    EXPECT_EQ(fx.count(Sfx::Powerup2), 1);
    EXPECT_EQ(fx.count(Sfx::Powerup3), 2) << "the bonus line and the total's first count";
    EXPECT_EQ(fx.count(Sfx::Powerup4), 1);
    EXPECT_EQ(fx.count(Sfx::Powerup5), 1) << "the stars appear";
    EXPECT_EQ(fx.count(Sfx::Spend), 3);
    ASSERT_EQ(litAt.size(), 3u);
    // The clock starts at -2 and the stars wait 4 s, then one a second.
    EXPECT_NEAR(litAt[0] * 0.016f, 7.0f, 0.05f);
    EXPECT_NEAR((litAt[1] - litAt[0]) * 0.016f, 1.0f, 0.05f);
    EXPECT_NEAR((litAt[2] - litAt[1]) * 0.016f, 1.0f, 0.05f);
}

TEST_F(StatsPanels, AFireworkLevelWithNothingLaunchedWritesNoShare)
{
    level(BoardMode::kFirework, 300);
    // The kind is registered but none of its cells was launched, so the sum of all launches is 0.
    picture(TileKind::kFireworkRed, 3);
    showStatsPanel(BoardMode::kFirework, true);
    ASSERT_NE(rocketPanel(), nullptr);
    finishStatsPanel();
    // A share of no launches would be 0 / 0, which is not a number. Rows are therefore left out,
    // their target stays a real number and no percent sign is written.
    for (int i = 0; i < rocketPanel()->count; ++i) {
        const PanelRow& row = rocketPanel()->rows[i];
        EXPECT_FALSE(row.takesPart) << i;
        EXPECT_FALSE(std::isnan(row.target));
        const std::u16string t = textOf(nth(row.widget, 2));
        EXPECT_EQ(t.find(u'%'), std::u16string::npos) << "no share is shown";
    }
}

TEST_F(StatsPanels, AFireworkLevelSharesItsLaunchesByKind)
{
    level(BoardMode::kFirework, 300);
    TilePicture* red = picture(TileKind::kFireworkRed, 3);
    TilePicture* blue = picture(TileKind::kFireworkBlue, 3);
    // Out of 3 + 1 = 4 launches red has 75% and blue 25%. Launches are counted on a cell of the
    // picture, not on the picture itself.
    red->cell(0)->launchCount = 3;
    blue->cell(0)->launchCount = 1;
    showStatsPanel(BoardMode::kFirework, true);
    finishStatsPanel();
    // Finishing ends the tally; this further second lets the rows count up to their shares before
    // the texts are read.
    rocketPanel()->update(1000);
    EXPECT_TRUE(rocketPanel()->rows[0].takesPart);
    EXPECT_EQ(textOf(nth(rocketPanel()->rows[0].widget, 2)), u"75%");
    EXPECT_EQ(textOf(nth(rocketPanel()->rows[1].widget, 2)), u"25%");
    EXPECT_FALSE(rocketPanel()->rows[2].takesPart);
    // Thirds: each share is shown rounded down, 33% each.
    picture(TileKind::kFireworkGreen, 3)->cell(0)->launchCount = 1;
    // Now each of the three kinds has 1 of 3 launches. Showing the panel again must take the new
    // counts and bring in the green row, which was left out before.
    red->cell(0)->launchCount = 1;
    showStatsPanel(BoardMode::kFirework, true);
    finishStatsPanel();
    rocketPanel()->update(1000);
    EXPECT_EQ(textOf(nth(rocketPanel()->rows[0].widget, 2)), u"33%");
    EXPECT_EQ(textOf(nth(rocketPanel()->rows[1].widget, 2)), u"33%");
    EXPECT_EQ(textOf(nth(rocketPanel()->rows[2].widget, 2)), u"33%");
}

// A tiki kind that did not take part shows its picture tinted black, as a
// silhouette, every picture down its row's chain; and no count is left from
// the level before.
TEST_F(StatsPanels, AKindThatDidNotTakePartShowsBlackAndNoCountFromBefore)
{
    level(BoardMode::kTiki, 300);
    TilePicture* monkey = picture(TileKind::kMonkeyTiki, 2);
    TilePicture* green = picture(TileKind::kGreenTiki, 2);
    // Having copies is what makes a kind take part: the monkey kind is given copies but no
    // completed count here, and its row must still show in full colour at the end.
    monkey->copies = 300;
    green->copies = 300;
    green->completedCount = 13;
    showStatsPanel(BoardMode::kTiki, true);
    finishStatsPanel();
    tikiPanel()->update(1000);
    // A reference into the panel's own row, so after the second showing it reads the new state and
    // not a copy of the old one.
    const PanelRow& greenRow = tikiPanel()->rows[1];
    ASSERT_TRUE(greenRow.takesPart);
    EXPECT_EQ(textOf(lastChildOf(greenRow.widget)), u"x13");
    // The next level has no green tikis.
    green->copies = 0;
    green->completedCount = 0;
    showStatsPanel(BoardMode::kTiki, true);
    finishStatsPanel();
    tikiPanel()->update(1000);
    ASSERT_FALSE(greenRow.takesPart);
    EXPECT_EQ(textOf(lastChildOf(greenRow.widget)), u"") << "no figure from the level before";
    std::vector<uint32_t> colours;
    // Goes down from first child to first child, not along the siblings, because the row's
    // pictures are nested one inside another.
    for (UIwidget* c = greenRow.widget->firstChild; c; c = c->firstChild)
        if (auto* i = dynamic_cast<UIwidgetI*>(c))
            colours.push_back(i->colour);
    ASSERT_FALSE(colours.empty());
    for (uint32_t colour : colours)
        EXPECT_EQ(colour, 0xFF000000u);
    // A kind that takes part shows its picture in its own colours.
    for (UIwidget* c = tikiPanel()->rows[0].widget->firstChild; c; c = c->firstChild) {
        if (auto* i = dynamic_cast<UIwidgetI*>(c)) {
            EXPECT_EQ(i->colour, 0xFFFFFFFFu);
        }
    }
}

// The Smoothie Stall's rows: a customer kind's picture, its count and its
// rating of hearts; an entry without a kind stays blank, and a kind past the
// seven pictures shows the no-kind picture.
TEST_F(StatsPanels, TheStallRowsShowEachKindsPictureCountAndRating)
{
    level(BoardMode::kFruit);
    // The stall's score is income plus tips: 30 + 12 = 42. It is judged by the run's own targets
    // of 40 and 50, not by the 150, 300 and 450 that level() sets.
    FruitGame::run().income = 30;
    FruitGame::run().tips = 12;
    FruitGame::run().starTargets[1] = 40;
    FruitGame::run().starTargets[2] = 50;
    // The run's statistics outlast a test, so all entries are blanked before two of them are
    // filled.
    for (StallCustomerStat& c : FruitGame::run().customerStats)
        c = StallCustomerStat{};
    // Entry 0 is kind 0 with a count of 3 and half the full rating. Entry 1 stays blank, and entry
    // 2 has kind 9, which is past the last picture.
    FruitGame::run().customerStats[0] = {0, 3, 0, 0.5f};
    FruitGame::run().customerStats[2] = {9, 2, 0, 1.0f};
    showStatsPanel(BoardMode::kFruit, true);
    ASSERT_EQ(currentStatsPanel, stallPanel());
    EXPECT_EQ(stallPanel()->starsEarned, 2) << "42 reaches the first target only";
    finishStatsPanel();
    // Five seconds of updates, long enough for the ratings to climb to their ends; a full one
    // needs about 2.5 s.
    for (int i = 0; i < 10; ++i)
        stallPanel()->update(500);
    EXPECT_EQ(tallyNumber(wid::W_TALLY_TOTAL), u"42");
    const auto& rows = stallPanel()->rows;
    EXPECT_EQ(textOf(nth(rows[0].widget, 2)), u"x3");
    EXPECT_EQ(textOf(nth(rows[1].widget, 2)), u"");
    auto* face = dynamic_cast<UIwidgetI*>(nth(uiResources->widgetTrees.get(tree::TREE_CUSTOMER_0), 2));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(stallPanel()->pictures[0]->sprite, face->sprite);
    EXPECT_EQ(stallPanel()->pictures[2]->sprite, uiResources->images.get(img::IMG_NO_KIND));
    // A rating is the entry's share times 4.99: 0.5 gives 2.495, which draws two whole hearts and
    // a part of a third, and 1.0 gives 4.99, which draws five.
    EXPECT_FLOAT_EQ(stallPanel()->rating[0], 0.5f * 4.99f);
    // Two whole hearts and a part for row 0, five for row 2: each drawn back and front.
    stallPanel()->drawSelf(&renderer);
    EXPECT_EQ(renderer.count("drawSpriteCoords"), 2 * (3 + 5));
}

// A row's rating rises at two hearts a second from the panel's start, while
// the row is still hidden, and shows only once the row does.
TEST_F(StatsPanels, TheStallRatingRisesFromThePanelsStart)
{
    level(BoardMode::kFruit);
    for (StallCustomerStat& c : FruitGame::run().customerStats)
        c = StallCustomerStat{};
    FruitGame::run().customerStats[0] = {0, 3, 0, 1.0f};
    showStatsPanel(BoardMode::kFruit, true);
    ASSERT_EQ(currentStatsPanel, stallPanel());
    // 50 steps of 20 ms are 1 s, and at two hearts a second the rating stands at 2, though its row
    // is not visible yet.
    for (int i = 0; i < 50; ++i)
        stallPanel()->update(20);
    EXPECT_FALSE(stallPanel()->rows[0].widget->isVisible()) << "its timer is still below 0";
    EXPECT_NEAR(stallPanel()->rating[0], 2.0f, 1e-4f);
    stallPanel()->drawSelf(&renderer);
    EXPECT_EQ(renderer.count("drawSpriteCoords"), 0) << "nothing of a hidden row";
    // Another 1.5 s brings the time to 2.5 s. The climb to 4.99 takes 2.495 s, so the rating has
    // just stopped at its target.
    for (int i = 0; i < 75; ++i)
        stallPanel()->update(20);
    ASSERT_TRUE(stallPanel()->rows[0].widget->isVisible());
    EXPECT_FLOAT_EQ(stallPanel()->rating[0], 4.99f) << "risen to its target as the row pops in";
}

TEST_F(StatsPanels, TheCommentIsOneOfTheListsOwnTextsAndAnEmptyListHidesTheLine)
{
    level(BoardMode::kSnap);
    UIwidget* list = uiResources->widgetTrees.get(tree::TREE_COMMENTS_SNAP);
    std::vector<std::u16string> texts;
    for (UIwidget* c = list->firstChild; c; c = c->nextSibling)
        texts.push_back(textOf(c));
    ASSERT_EQ(texts.size(), 3u);
    UIwidget* line = uiResources->findWidget(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT);
    UIwidget* text = uiResources->findWidget(tree::TREE_RESULTS_FRAME, wid::W_RESULTS_COMMENT_TEXT);
    // A fixed seed makes the 300 picks the same on every run, so the spread checked below cannot
    // fail by chance.
    qmSrand(7);
    std::vector<int> seen(3, 0);
    for (int i = 0; i < 300; ++i) {
        showStatsPanel(BoardMode::kSnap, true);
        const auto it = std::find(texts.begin(), texts.end(), textOf(text));
        ASSERT_NE(it, texts.end());
        ++seen[static_cast<size_t>(it - texts.begin())];
        EXPECT_TRUE(line->isVisible());
    }
    // An even spread gives about 100 picks for each text; more than 60 leaves room for the
    // generator while still catching a text that is hardly picked.
    for (int n : seen)
        EXPECT_GT(n, 60) << "each about a third of the time";
    // A list without children: no comment, and nothing read past the list.
    std::vector<UIwidget*> kept;
    // Removing a child detaches it without destroying it. The list is remembered in order and put
    // back at the end, so the layout has its comments again before it is taken down.
    while (UIwidget* c = list->firstChild) {
        list->removeChild(c);
        kept.push_back(c);
    }
    showStatsPanel(BoardMode::kSnap, true);
    EXPECT_FALSE(line->isVisible());
    for (UIwidget* c : kept)
        list->addChild(c);
}

TEST_F(StatsPanels, ABoardModeWithoutAPanelOnlyTakesThePanelsDown)
{
    level(BoardMode::kFuse);
    showStatsPanel(BoardMode::kFuse, true);
    UIwidget* fuseTree = uiResources->widgetTrees.get(tree::TREE_PANEL_FUSE);
    // A panel's tree has a parent only while it is on the page, so the parent pointer tells
    // whether it is shown.
    ASSERT_NE(fuseTree->parent, nullptr);
    // No game registers a panel for -1. The fuse panel and the tally must still come down, and
    // currentStatsPanel must become null.
    showStatsPanel(-1, false);
    EXPECT_EQ(currentStatsPanel, nullptr);
    EXPECT_EQ(fuseTree->parent, nullptr);
    EXPECT_EQ(uiResources->widgetTrees.get(tree::TREE_TALLY)->parent, nullptr);
    finishStatsPanel(); // nothing on screen: nothing happens
}

TEST_F(StatsPanels, TheFuseRowsShowTheirRoundsAndDashesForRoundsNotPlayed)
{
    level(BoardMode::kFuse);
    // Round 0 alone has results: 4 tiles in 75 seconds, shown as "x4" and "1:15". The later rounds
    // stay as reset and must show dashes.
    Fusetastic::run().roundResults[0].tiles = 4;
    Fusetastic::run().roundResults[0].seconds = 75;
    showStatsPanel(BoardMode::kFuse, true);
    finishStatsPanel();
    fusePanel()->update(1000);
    UIwidget* row0 = fusePanel()->rows[0];
    UIwidget* row1 = fusePanel()->rows[1];
    // A row has three cells: the round's number, its count and its time. The first two hold their
    // text in child 2, the time in child 1, and rounds are numbered from 1.
    EXPECT_EQ(textOf(nth(nth(row0, 1), 2)), u"1");
    EXPECT_EQ(textOf(nth(nth(row0, 2), 2)), u"x4");
    // The count is of the pieces on the board, and its heading says so.
    EXPECT_EQ(textOf(uiResources->widgetTrees.findWidget(wid::W_FUSE_COUNT_HEADING)), u"Pieces");
    EXPECT_EQ(textOf(nth(nth(row0, 3), 1)), u"1:15");
    EXPECT_EQ(textOf(nth(nth(row1, 2), 2)), u"---");
    EXPECT_EQ(textOf(nth(nth(row1, 3), 1)), u"---");
    // After a full second of updates an unchecked fade would have run past its end.
    EXPECT_LE(row0->alpha, 256) << "the fade stops at full";
}

// A round's icon shows beside its launches only: a round without any hides
// the icon that an earlier level's round showed on the same panel.
TEST_F(StatsPanels, AFuseRoundWithoutLaunchesShowsNoIconFromAnEarlierLevel)
{
    level(BoardMode::kFuse);
    Fusetastic::run().roundResults[0].tiles = 3;
    Fusetastic::run().roundResults[0].seconds = 20;
    showStatsPanel(BoardMode::kFuse, true);
    finishStatsPanel();
    fusePanel()->update(1000);
    // The icon is child 1 of the row's first cell. The panel is reused for the next level, so this
    // pointer stays good and shows what the second showing did to the same widget.
    UIwidget* icon = nth(nth(fusePanel()->rows[0], 1), 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    // Empties the rounds as a new level does. The panel itself is not rebuilt, so hiding the icon
    // is up to the panel when it is shown again.
    Fusetastic::resetState();
    level(BoardMode::kFuse);
    showStatsPanel(BoardMode::kFuse, false);
    finishStatsPanel();
    fusePanel()->update(1000);
    EXPECT_EQ(textOf(nth(nth(fusePanel()->rows[0], 2), 2)), u"---");
    EXPECT_FALSE(icon->isVisible());
}

// ---- The volcano ----

int queue[3] = {-1, -1, -1};
// These stand for the volcano's state and are plain variables because the hook lambdas capture
// nothing. SetUp resets all but the queue, so a test that depends on the queue's order fills its
// three places itself.
bool nextQueued = false;
int cancelled = 0;
int cancelPlace = -1; // the queue place a cancel empties, as the volcano's does
int runningMode = -1;

// Plays the volcano's part through resultsHooks, so the panels see a queue, a next challenge and a
// running mode that each test sets. The base class's TearDown clears the hooks again.
class VolcanoPanels : public StatsPanels {
protected:
    void SetUp() override
    {
        // The base SetUp comes first, since the layout, widgets and profile must exist before the
        // volcano's results are reset.
        StatsPanels::SetUp();
        resetLastResults();
        nextQueued = false;
        cancelled = 0;
        runningMode = -1;
        // Table 2 is the run's top five here, which is why the tests read topScore(2, place).
        resultsHooks.challengeTable = [] { return 2; };
        // Places outside 0 to 2 give -1, the same answer as an empty place.
        resultsHooks.queuedChallengeMode = [](int i) { return i >= 0 && i < 3 ? queue[i] : -1; };
        resultsHooks.hasNextChallenge = [] { return nextQueued; };
        cancelPlace = -1;
        resultsHooks.cancelNextChallenge = [] {
            ++cancelled;
            nextQueued = false;
            // With cancelPlace at -1 a cancel is counted and the queue keeps its entry; a test
            // sets the place when it needs the queue emptied as well.
            if (cancelPlace >= 0)
                queue[cancelPlace] = -1;
        };
        resultsHooks.currentChallengeMode = [] { return runningMode; };
    }
    // Turns a plain level into a volcano challenge with all targets at 0. With round set it counts
    // as an endurance round, which ends on the endurance panel instead of the breather or the
    // summary.
    LevelDef& challenge(int boardMode, bool round = false)
    {
        LevelDef& l = level(boardMode, 300, {0, 0, 0});
        l.volcanoChallenge = 1;
        l.challengeRound = round ? 1 : 0;
        return l;
    }
    static std::u16string rowNumber(int rowId)
    {
        return textOf(nth(uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, rowId), 1));
    }
    // Runs 20 seconds of updates, past the last line and the top five. It uses currentStatsPanel
    // without a check, so callers first assert which panel is up.
    static void finishSummary()
    {
        for (int i = 0; i < 20; ++i)
            currentStatsPanel->update(1000);
    }
};

TEST_F(VolcanoPanels, AWonChallengeWithMoreToComeRestsOnTheBreather)
{
    queue[0] = BoardMode::kFirework, queue[1] = BoardMode::kTiki, queue[2] = BoardMode::kFruit;
    challenge(BoardMode::kFirework);
    LevelState::powerupPoints = 120;
    nextQueued = true;
    showStatsPanel(BoardMode::kFirework, true);
    EXPECT_EQ(currentStatsPanel, statsPanelBreather);
    // A challenge is kept with its plain points: 120 and not 144, so the fifth a won campaign
    // level adds is left out.
    EXPECT_FLOAT_EQ(challengeResults[0], 120);
    // The breather marks the challenge just played, not the tiki challenge that comes next.
    EXPECT_TRUE(uiResources->findWidget(tree::TREE_PANEL_BREATHER, wid::W_BREATHER_FIREWORK)->isVisible());
    EXPECT_FALSE(uiResources->findWidget(tree::TREE_PANEL_BREATHER, wid::W_BREATHER_TIKI)->isVisible());
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(uiResources->widgetTrees.get(tree::TREE_PANEL_HIGH_SCORES)->parent, nullptr);
    EXPECT_EQ(topScore(2, 0).score, 0) << "nothing entered yet";
}

TEST_F(VolcanoPanels, ARunLostInItsSecondChallengeCancelsTheThirdAndSumsThePlayed)
{
    queue[0] = BoardMode::kFruit, queue[1] = BoardMode::kFirework, queue[2] = BoardMode::kTiki;
    // Results are stored by game and not by place in the queue: entry 0 is the firework's and
    // entry 2 the stall's. The stall was queued first, so its 80 must appear in row 0.
    challengeResults[2] = 80; // the Smoothie Stall's, first
    challenge(BoardMode::kFirework);
    LevelState::powerupPoints = 45;
    nextQueued = true;
    showStatsPanel(BoardMode::kFirework, false);
    EXPECT_EQ(cancelled, 1);
    ASSERT_EQ(currentStatsPanel, statsPaneChallenge);
    finishSummary();
    EXPECT_EQ(rowNumber(wid::W_CHALLENGE_ROW_0), u"80");
    EXPECT_EQ(rowNumber(wid::W_CHALLENGE_ROW_1), u"45");
    EXPECT_EQ(rowNumber(wid::W_CHALLENGE_ROW_2), u"---");
    // 80 + 45 = 125; the challenge that was never played shows "---" and adds nothing.
    EXPECT_EQ(textOf(nth(uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, wid::W_CHALLENGE_TOTAL), 1)), u"125");
    // The total went into the run's table when the panel began.
    EXPECT_EQ(topScore(2, 0).score, 125);
    EXPECT_EQ(std::u16string(topScore(2, 0).name), u"Tally");
    // Place 0, as the table was empty before this run.
    EXPECT_EQ(statsPaneVolcanoScores->highlighted, 0);
    EXPECT_EQ(textOf(nth(uiResources->findWidget(tree::TREE_PANEL_HIGH_SCORES, wid::W_HIGH_SCORE_ROW_0), 2)), u"125");
    // Continuing commits nothing further.
    const int money = currentProfile()->money;
    finishStatsPanel();
    EXPECT_EQ(currentProfile()->money, money);
}

// The challenge a loss cancelled keeps its row's game icon beside its "---".
TEST_F(VolcanoPanels, AChallengeTheLossCancelledKeepsItsIcon)
{
    queue[0] = BoardMode::kFirework, queue[1] = BoardMode::kTiki, queue[2] = BoardMode::kFruit;
    challenge(BoardMode::kFirework);
    nextQueued = true;
    // Makes the cancel empty place 1 while the panel is being shown. The row can keep its icon
    // only if the order of games is known from before the cancel.
    cancelPlace = 1;
    showStatsPanel(BoardMode::kFirework, false);
    ASSERT_EQ(cancelled, 1);
    ASSERT_EQ(queue[1], -1) << "the volcano's queue no longer holds it";
    ASSERT_EQ(currentStatsPanel, statsPaneChallenge);
    finishSummary();
    UIwidget* row1 = uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, wid::W_CHALLENGE_ROW_1);
    EXPECT_EQ(rowNumber(wid::W_CHALLENGE_ROW_1), u"---");
    // Icons are stored by game, and entry 1 is the tiki's whatever its place in the queue.
    UIwidget* tikiIcon = statsPaneChallenge->icons[1];
    EXPECT_EQ(tikiIcon->parent, row1);
    EXPECT_TRUE(tikiIcon->isVisible());
}

// The top five hides and fades its header and rows only; its frame stays as
// the layout has it, and the layout gives the frame nothing of its own to
// draw, so nothing of the table shows before its header.
TEST_F(VolcanoPanels, TheTopFiveFadesInItsHeaderAndRowsAndShowsNothingBefore)
{
    queue[0] = BoardMode::kFirework, queue[1] = -1, queue[2] = -1;
    challenge(BoardMode::kFirework);
    LevelState::powerupPoints = 50;
    showStatsPanel(BoardMode::kFirework, true);
    ASSERT_EQ(currentStatsPanel, statsPaneChallenge);
    UIwidget* frame = statsPaneVolcanoScores->frame;
    UIwidget* header = statsPaneVolcanoScores->header;
    ASSERT_NE(frame, nullptr);
    const int frameAlpha = frame->alpha;
    int headerFirst = -1;
    // Up to 9.6 s in steps of 16 ms, while the header is due at about 7 s, near step 437. If it
    // never shows, headerFirst stays -1 and the check after the loop fails.
    for (int i = 0; i < 600 && headerFirst < 0; ++i) {
        currentStatsPanel->update(16);
        ASSERT_TRUE(frame->isVisible()) << "step " << i;
        ASSERT_EQ(frame->alpha, frameAlpha) << "step " << i;
        if (header->isVisible()) {
            headerFirst = i;
            break;
        }
        for (UIwidget* row : statsPaneVolcanoScores->rows)
            ASSERT_FALSE(row->isVisible()) << "a row before the header, step " << i;
        // Drawn as the results frame draws it: nothing at all yet.
        RecordingRenderer r;
        frame->draw(&r);
        // The text after the check is put together only when the check fails, so the first call is
        // read only when there is one.
        ASSERT_TRUE(r.calls.empty()) << "the table draws " << r.calls.size() << " calls before its header, step " << i
                                     << ", the first " << r.calls.front().op;
    }
    ASSERT_GE(headerFirst, 0);
    EXPECT_NEAR(static_cast<float>(headerFirst) * 0.016f, 7.0f, 0.05f) << "six seconds after the summary's start";
    EXPECT_GT(header->alpha, 0);
    // Strictly between 0 and 255 on its first visible step, so the header starts a fade and does
    // not appear at full strength.
    EXPECT_LT(header->alpha, 255) << "fading in";
}

TEST_F(VolcanoPanels, EachQueueOrderGivesEveryRowItsOwnGamesIcon)
{
    // Listed in the order of the summary's icons, so order[i] is both the game queued at place i
    // and the index of its icon.
    const int modes[3] = {BoardMode::kFruit, BoardMode::kTiki, BoardMode::kFirework};
    UIwidget* rows[3] = {uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, wid::W_CHALLENGE_ROW_0),
                         uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, wid::W_CHALLENGE_ROW_1),
                         uiResources->findWidget(tree::TREE_PANEL_CHALLENGE, wid::W_CHALLENGE_ROW_2)};
    // Starting from the sorted order lets next_permutation go through all six orders before it
    // returns false.
    int order[3] = {0, 1, 2};
    do {
        for (int i = 0; i < 3; ++i)
            queue[i] = modes[order[i]];
        challenge(BoardMode::kTiki);
        // Lost with no next challenge queued, so every order ends on the summary and not on the
        // breather.
        showStatsPanel(BoardMode::kTiki, false);
        ASSERT_EQ(currentStatsPanel, statsPaneChallenge);
        for (int i = 0; i < 3; ++i) {
            // Counts visible icons that sit in this row. A leftover from the previous order would
            // make it two, and a missing one would make it zero.
            int icons = 0;
            for (UIwidget* icon : statsPaneChallenge->icons)
                icons += icon->parent == rows[i] && icon->isVisible();
            EXPECT_EQ(icons, 1) << "row " << i;
            // The icon the layout built for the game sits in its row.
            EXPECT_EQ(statsPaneChallenge->icons[order[i]]->parent, rows[i]);
        }
    } while (std::next_permutation(order, order + 3));
}

TEST_F(VolcanoPanels, TheTopFiveTakesTiesBelowAndAFullTableLightsNoRow)
{
    const int scores[5] = {500, 400, 300, 200, 100};
    for (int i = 0; i < 5; ++i) {
        topScore(2, i).score = scores[i];
        topScore(2, i).setName(u"Old");
    }
    queue[0] = BoardMode::kFirework, queue[1] = -1, queue[2] = -1;
    challenge(BoardMode::kFirework);
    // Equals the third score. The new entry goes below it to place 3, the 200 moves to the last
    // place and the 100 drops out.
    LevelState::powerupPoints = 300;
    showStatsPanel(BoardMode::kFirework, true);
    EXPECT_EQ(statsPaneVolcanoScores->highlighted, 3) << "below the equal score";
    auto nameColour = [](int row) {
        const int ids[5] = {wid::W_HIGH_SCORE_ROW_0, wid::W_HIGH_SCORE_ROW_1, wid::W_HIGH_SCORE_ROW_2,
                            wid::W_HIGH_SCORE_ROW_3, wid::W_HIGH_SCORE_ROW_4};
        return dynamic_cast<UIwidgetT*>(nth(uiResources->findWidget(tree::TREE_PANEL_HIGH_SCORES, ids[row]), 1))
            ->colour;
    };
    EXPECT_EQ(nameColour(3), StatsPaneVolcanoScoresW::kHighlight);
    EXPECT_EQ(nameColour(2), 0xFFFFFFFFu);
    EXPECT_EQ(topScore(2, 4).score, 200) << "the last one dropped out";
    // Too low for the table: no place, every name white.
    LevelState::powerupPoints = 150;
    // 150 is below the 200 now in last place, so the table stays as it is, and the highlight of
    // the earlier showing must be gone.
    showStatsPanel(BoardMode::kFirework, true);
    EXPECT_EQ(statsPaneVolcanoScores->highlighted, -1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nameColour(i), 0xFFFFFFFFu) << i;
}

TEST_F(VolcanoPanels, TheEndurancePanelAddsFiveAMinutePerDifficultyStepAndThePoppingBonus)
{
    runningMode = BoardMode::kBash;
    challenge(BoardMode::kBash, true);
    // 125 seconds hold two whole minutes, so the time is worth 5 x 2 x 2 = 20 at difficulty 2. The
    // time line still shows all of it as 2:05.
    LevelState::elapsed = 125;
    LevelState::difficultyMultiplier = 2;
    setBashResults({10, 1, 0, 1, 0}); // 20 points; bonus int(1 / 2 x 100 x 2) = 100
    showStatsPanel(BoardMode::kBash, true);
    ASSERT_EQ(currentStatsPanel, statsPaneEndurance);
    // In an endurance round the entries have another use than in a run: entry 2 holds the points
    // and entry 1 the popping bonus.
    EXPECT_FLOAT_EQ(challengeResults[2], 20);
    EXPECT_FLOAT_EQ(challengeResults[1], 100);
    const SummaryLine* lines = statsPaneEndurance->lines;
    EXPECT_FLOAT_EQ(lines[3].value, 20 + 100) << "5 x 2 x int(125 / 60), plus the popping bonus";
    // 20 points, 20 for the time and the popping bonus of 100 make 140, the same figure that goes
    // into the top five below.
    EXPECT_FLOAT_EQ(lines[5].value, 140);
    finishSummary();
    EXPECT_EQ(textOf(nth(uiResources->findWidget(tree::TREE_PANEL_ENDURANCE, wid::W_ENDURANCE_TIME), 1)), u"2:05");
    EXPECT_EQ(textOf(uiResources->findWidget(tree::TREE_RESULTS_TITLE, wid::W_RESULTS_TITLE)),
              std::u16string(uiResources->strings.get(str::STR_TITLE_OVERRIDE)));
    auto* picture =
        dynamic_cast<UIwidgetI*>(nth(uiResources->findWidget(tree::TREE_PANEL_ENDURANCE, wid::W_ENDURANCE_PICTURE), 1));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->sprite, uiResources->images.get(img::IMG_SIGNS_A));
    // Several signs share one image, so the sprite alone does not prove the right game; the source
    // rectangle has to be the popping sign's.
    EXPECT_FLOAT_EQ(picture->sourceRect.x, uiResources->rects.get(rect::RECT_SIGN_POPPING)->x);
    EXPECT_EQ(topScore(2, 0).score, 140);
    EXPECT_EQ(fx.count(Sfx::Powerup6), 2) << "the total line and the fifth score row";
}

// The endurance panel reads the run's two entries as they stand and shows
// every number it counts, a negative one too; only a run's game rows show
// "---" for a challenge not played.
TEST_F(VolcanoPanels, TheEndurancePanelShowsItsEntriesAsTheyStand)
{
    runningMode = BoardMode::kBash;
    challenge(BoardMode::kBash, true);
    // 61 seconds hold one whole minute, worth 5 at difficulty 1.
    LevelState::elapsed = 61;
    LevelState::difficultyMultiplier = 1;
    showStatsPanel(BoardMode::kBash, true);
    ASSERT_EQ(currentStatsPanel, statsPaneEndurance);
    challengeResults[1] = -1;
    challengeResults[2] = -1;
    // Beginning the panel again makes it read the overwritten entries. Another showStatsPanel
    // would store the level's own results over them first.
    statsPaneEndurance->begin(true);
    EXPECT_FLOAT_EQ(statsPaneEndurance->lines[3].value, 5 - 1);
    finishSummary();
    EXPECT_EQ(textOf(nth(uiResources->findWidget(tree::TREE_PANEL_ENDURANCE, wid::W_ENDURANCE_LINE_1), 1)), u"0");
    EXPECT_EQ(textOf(nth(uiResources->findWidget(tree::TREE_PANEL_ENDURANCE, wid::W_ENDURANCE_LINE_2), 1)), u"4");
}

} // namespace
