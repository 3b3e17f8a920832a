// The title screen's clock and the scene values that follow the hour: the
// night and day factors, the sign-post shadows, the wrap of the clock and the
// hours at which the sun and moon rise, and the pages that stop the clock;
// on the project's layout, the sky bands and tints in the hour's colours; and
// the help window's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "state/Ambient.h"
#include "platform/CrtRand.h"
#include "engine/Random.h"
#include "OwnSign.h"
#include "engine/WinShell.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "fx/Scenery.h"
#include "games/GameFactory.h"
#include "shell/Frontend.h"
#include "shell/ShellGlobals.h"
#include "state/PelnoraProfile.h"
#include "support/TestRegistry.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/HelpW.h"
#include "widgets/PivotButtonW.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"
#include "support/ProjectLayout.h"

TEST(FrontClock, NightAndDayFactors)
{
    struct Case {
        float hour, night, day;
    } cases[] = {
        {17.5f, 0.5f, 0.0f}, {8.5f, 0.5f, 0.0f},   {12.0f, 0.0f, 1.0f}, {23.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.0f},
        {7.99f, 1.0f, 0.0f}, {9.25f, 0.0f, 0.25f}, {15.5f, 0.0f, 0.5f}, {16.0f, 0.0f, 0.0f}, {18.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(frontclock::nightFactor(c.hour), c.night, 1e-4f) << c.hour;
        EXPECT_NEAR(frontclock::dayFactor(c.hour), c.day, 1e-4f) << c.hour;
    }
}

// The sky's keys count from noon: the top of the sky is bright by day and
// dark at night, the menus' 23:00 included.
TEST(FrontClock, TheSkyIsBrightByDayAndDarkAtNight)
{
    const struct {
        float hour;
        bool bright;
    } cases[] = {{12.0f, true}, {14.5f, true}, {10.0f, true}, {23.0f, false}, {2.0f, false}, {21.5f, false}};
    for (const auto& c : cases) {
        computeSkyColours(frontclock::skyKeyHour(c.hour), c.hour - static_cast<int>(c.hour));
        const uint32_t top = skyColours[0];
        const int light = static_cast<int>((top >> 16 & 0xFF) + (top >> 8 & 0xFF) + (top & 0xFF));
        if (c.bright)
            EXPECT_GT(light, 500) << c.hour;
        else
            EXPECT_LT(light, 200) << c.hour;
    }
    EXPECT_EQ(frontclock::skyKeyHour(0.5f), 12);
    EXPECT_EQ(frontclock::skyKeyHour(23.99f), 11);
}

TEST(FrontClock, ShadowsByTheHour)
{
    struct Case {
        float hour, skew, squash, strength;
        int alphaRef, alphaFrom255;
    } cases[] = {
        {13.0f, 0.125f, 0.6125f, 0.75f, 16, 25}, {1.0f, 0.25f, 0.575f, 1.0f, 64, 80},
        {10.0f, 0.0f, 0.65f, 0.75f, 16, 25},     {16.0f, 0.0f, 0.65f, 0.875f, 40, -1},
        {12.0f, 0.0833f, 0.625f, 0.75f, 16, 25}, {17.0f, -1, -1, 1.0f, 64, 80},
    };
    for (const Case& c : cases) {
        const frontclock::Shadow s = frontclock::shadowAt(c.hour);
        if (c.skew >= 0) {
            EXPECT_NEAR(s.skew, c.skew, 1e-3f) << c.hour;
            EXPECT_NEAR(s.squash, c.squash, 1e-3f) << c.hour;
        }
        EXPECT_NEAR(s.strength, c.strength, 1e-4f) << c.hour;
        EXPECT_EQ(s.alphaRef, c.alphaRef) << c.hour;
        if (c.alphaFrom255 >= 0) {
            EXPECT_EQ(frontclock::shadowAlpha(255, s.strength), c.alphaFrom255) << c.hour;
        }
    }
}

TEST(FrontClock, WrapsAndRaisesSunAndMoonOnlyOnTheirHour)
{
    bool moon = true, sun = true;
    EXPECT_NEAR(frontclock::advance(23.999f, 0.1f, moon, sun), 0.007f, 1e-4f);
    EXPECT_FALSE(moon);
    EXPECT_FALSE(sun);
    // A whole day of 16 ms steps comes back to the start hour, and each
    // rising happens exactly once.
    float hour = 6.0f;
    int moons = 0, suns = 0;
    for (int i = 0; i < 300000 / 16; ++i) {
        hour = frontclock::advance(hour, 0.016f, moon, sun);
        moons += moon;
        suns += sun;
        if (moon) {
            EXPECT_GE(hour, 22.0f);
        }
        if (sun) {
            EXPECT_GE(hour, 10.0f);
        }
    }
    EXPECT_EQ(moons, 1);
    EXPECT_EQ(suns, 1);
    EXPECT_NEAR(hour, 6.0f, 0.01f);
}

namespace {

class FrontPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrontState::hour = 14.0f;
        FrontState::clockRunning = true;
    }
    void TearDown() override
    {
        FrontState::hour = FrontState::savedHour = 23.0f;
        FrontState::clockRunning = true;
        resetShellState();
        WinShell::resetState();
    }
    Frontend screen;
};

} // namespace

TEST_F(FrontPages, APageStopsTheClockAndResumesAtNight)
{
    screen.onEvent(58);
    EXPECT_FALSE(FrontState::clockRunning);
    EXPECT_FLOAT_EQ(FrontState::hour, 23.0f);
    EXPECT_FLOAT_EQ(FrontState::savedHour, 14.0f);
    screen.onEvent(129);
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_FLOAT_EQ(FrontState::hour, 23.0f);
}

TEST_F(FrontPages, AcceptedOptionsResumeAtTheSavedHour)
{
    screen.onEvent(57);
    EXPECT_FALSE(FrontState::clockRunning);
    EXPECT_FLOAT_EQ(FrontState::hour, 23.0f);
    screen.onEvent(121);
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_FLOAT_EQ(FrontState::hour, 14.0f);
}

// Entering takes its random values in the order the screen lists its steps:
// the clouds, the five crossers' waits, the critters placed, then the open
// scene's boxes with the critters placed in them and placed once more, and
// the sky's path for the hour. (The ambient emitters draw from a source of
// their own here.)
TEST_F(FrontPages, EnteringPlacesTheCrittersOnceAndTwiceMoreInTheOpenScenesBoxes)
{
    ambientSeams.uniform = [] { return 0.0f; };
    screen.enter(nullptr); // the scene's crabs and gulls exist from here on
    for (unsigned seed : {2u, 40u}) {
        qmSrand(seed);
        screen.enter(nullptr);
        const unsigned entered = qmRandState();
        qmSrand(seed);
        initClouds();
        for (int i = 0; i < 5; ++i)
            crossers[i].reset(irand(2) == 1);
        initScenery();
        Frontend::configureScenery(1);
        initScenery();
        Frontend::setSkyForHour(FrontState::hour);
        EXPECT_EQ(entered, qmRandState()) << seed;
    }
    stopAmbientEmitters();
    ambientSeams = AmbientSeams{};
}

// The screen's crossers 1 to 5 are the scenery's first five records (the
// campaign map walks the last two): crossers 1 to 3 go into the near
// widgets by their heights, crosser 4 into widget 142 and crosser 5 into
// widget 140, each at its crosser's place.
TEST_F(FrontPages, ItsFiveCrossersAreTheSceneryFirstFiveRecords)
{
    RecordingRenderer renderer;
    UIResourceSet set;
    ASSERT_TRUE(loadProjectUi(set)) << "the sample UI file is built with the tests";
    UIResourceSet* previous = std::exchange(uiResources, &set);
    resetCrossers();
    for (int i = 0; i < 7; ++i) {
        crossers[i].wait = 100000; // still waiting: each stays where it is put
        crossers[i].x = 10.0f * static_cast<float>(i + 1);
        crossers[i].y = 300.0f + 10.0f * static_cast<float>(i);
    }
    screen.update(16);
    const struct {
        int tree;
        float x;
    } cases[] = {
        {uires::tree::TREE_CROSSER_NEAR_A, 10}, {uires::tree::TREE_CROSSER_NEAR_B, 20},
        {uires::tree::TREE_CROSSER_NEAR_C, 30}, {uires::tree::TREE_CROSSER_FAR_4, 40},
        {uires::tree::TREE_CROSSER_FAR_5, 50},
    };
    for (const auto& c : cases) {
        auto* w = dynamic_cast<UIwidgetI*>(set.widgetTrees.get(c.tree));
        ASSERT_TRUE(w) << c.tree;
        EXPECT_FLOAT_EQ(w->x, c.x) << c.tree;
        EXPECT_FLOAT_EQ(w->y, 300.0f + c.x - 10.0f) << c.tree;
    }
    resetCrossers();
    uiResources = previous;
}

// The hour's sun or moon path, with its horizon at 200 and the water band's
// foot at 330, whatever the hour; the clock's risings start the same paths.
TEST_F(FrontPages, TheSkysPathForTheHourHasItsHorizonAt200AndItsWaterTo330)
{
    const struct {
        float hour;
        int mode;
        float x0, y0, x1, y1, size, duration, elapsed;
    } cases[] = {
        {23.0f, 0, 50, -64, 140, 238, 2, 137.5f, 25.0f},
        {3.0f, 0, 50, -64, 140, 238, 2, 137.5f, 75.0f},
        {12.0f, 1, 50, -64, 140, 238, 0.5f, 62.5f, 25.0f},
        {9.0f, 1, -500, -500, -500, -500, 0.5f, 0.1f, 0.0f},
    };
    for (const auto& c : cases) {
        Frontend::setSkyForHour(c.hour);
        EXPECT_EQ(sunState.mode, c.mode) << c.hour;
        EXPECT_FLOAT_EQ(sunState.startX, c.x0) << c.hour;
        EXPECT_FLOAT_EQ(sunState.startY, c.y0) << c.hour;
        EXPECT_FLOAT_EQ(sunState.endX, c.x1) << c.hour;
        EXPECT_FLOAT_EQ(sunState.endY, c.y1) << c.hour;
        EXPECT_FLOAT_EQ(sunState.size, c.size) << c.hour;
        EXPECT_FLOAT_EQ(sunState.duration, c.duration) << c.hour;
        EXPECT_FLOAT_EQ(sunState.elapsed, c.elapsed) << c.hour;
        EXPECT_FLOAT_EQ(sunState.horizon, 200) << c.hour;
        EXPECT_FLOAT_EQ(sunState.bottom, 330) << c.hour;
    }
    for (float from : {21.9995f, 9.9995f}) {
        FrontState::hour = from;
        sunState.horizon = sunState.bottom = 0;
        screen.update(16);
        EXPECT_FLOAT_EQ(sunState.horizon, 200) << from;
        EXPECT_FLOAT_EQ(sunState.bottom, 330) << from;
    }
}

// From 8 to 18 o'clock the sky sends the flutterers off at once (they come
// back by themselves); at other hours it leaves them to fly away.
TEST_F(FrontPages, TheDaysSkySendsTheFlutterersOffAndEventsAfterQuitAreIgnored)
{
    const struct {
        float hour;
        bool sentOff;
    } cases[] = {{7.99f, false}, {8.0f, true}, {12.0f, true}, {18.0f, true}, {18.5f, false}, {23.0f, false}};
    for (const auto& c : cases) {
        for (Flutterer& f : flutterers)
            f.flying = 1;
        Frontend::setSkyForHour(c.hour);
        for (const Flutterer& f : flutterers)
            EXPECT_EQ(f.flying, c.sentOff ? 0 : 1) << c.hour;
    }
    Frontend::setSkyForHour(-1.0f);
    EXPECT_FLOAT_EQ(FrontState::hour, 23.0f);

    screen.onEvent(128);
    FrontState::hour = 14.0f;
    screen.onEvent(58);
    EXPECT_TRUE(FrontState::clockRunning);
    EXPECT_FLOAT_EQ(FrontState::hour, 14.0f);
}

namespace {

class FrontSigns : public ::testing::Test {
protected:
    void SetUp() override
    {
        setProfileFactory(&createPelnoraProfile);
        for (int i = 0; i < 7; ++i)
            signButtons[i] = signs[i].sign;
    }
    void TearDown() override
    {
        for (PivotButtonW*& s : signButtons)
            s = nullptr;
        shutdownProfiles();
        setProfileFactory(nullptr);
        resetShellState();
        WinShell::resetState();
    }
    bool attention(int i) const { return signs[i].sign->attention; }

    testsupport::ScopedRegistryHome home{"frontsigns"};
    OwnSign signs[7];
    Frontend screen;
};

} // namespace

TEST_F(FrontSigns, TheSetSignsCallUntilTheirFirstLevelIsDone)
{
    screen.update(16);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(attention(i)) << "no profile, no hints: sign " << i;

    ASSERT_TRUE(selectProfile(u"Shore"));
    PelnoraProfile& p = *currentProfile();
    p.fireworkSet.setCompleted(0);
    p.fruitSet.announced = 0x80; // announced beyond what is earned
    screen.update(16);
    EXPECT_TRUE(attention(0)) << "the fruit set's first level is open";
    EXPECT_FALSE(attention(1)) << "the firework set's is done";
    EXPECT_TRUE(attention(2)) << "the tiki set's is open";
    EXPECT_TRUE(attention(3)) << "an unlock is still to be announced";
    for (int i = 4; i < 7; ++i)
        EXPECT_FALSE(attention(i));
    p.fruitSet.setCompleted(0);
    screen.update(16);
    EXPECT_FALSE(attention(0));
    EXPECT_FALSE(attention(3)) << "the announcement was cut to what is earned";
}

TEST_F(FrontSigns, EachPostSwingsOnlyItsOwnSigns)
{
    for (const OwnSign& s : signs)
        s.sign->swingAmount = 0.05f;
    screen.onEvent(60);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(signs[i].sign->swingAmount, i < 4 ? 1.0f : 0.05f) << i;
    screen.onEvent(61);
    for (int i = 4; i < 7; ++i)
        EXPECT_EQ(signs[i].sign->swingAmount, 1.0f) << i;
}

TEST_F(FrontPages, TheSkyBandsAndTintsTakeTheHoursColourSlots)
{
    RecordingRenderer renderer;
    UIResourceSet set;
    ASSERT_TRUE(loadProjectUi(set)) << "the sample UI file is built with the tests";
    UIResourceSet* previous = std::exchange(uiResources, &set);

    // Late evening: every slot has a colour of its own.
    FrontState::hour = 19.5f;
    screen.draw(&renderer);
    computeSkyColours(frontclock::skyKeyHour(19.5f), 0.5f);
    auto slot = [](int s) { return static_cast<Colour>(skyColours[2 * s]); };
    std::vector<RecordedCall> sky;
    for (const RecordedCall& c : renderer.callsOf("drawSpriteRectSubColours"))
        if (c.sprite == set.images.get(uires::img::IMG_SKY_LEFT) ||
            c.sprite == set.images.get(uires::img::IMG_SKY_RIGHT))
            sky.push_back(c);
    ASSERT_EQ(sky.size(), 6u) << "three bands, each over both halves";
    for (int band = 0; band < 3; ++band)
        EXPECT_EQ(sky[2 * band].colour, slot(band)) << "band " << band << " starts at its own slot";
    EXPECT_NE(slot(1), slot(2));
    auto tint = [&](int t) { return dynamic_cast<UIwidgetI*>(set.widgetTrees.get(t))->colour; };
    EXPECT_EQ(tint(uires::tree::TREE_FRONT_SEA_A), slot(2));
    EXPECT_EQ(tint(uires::tree::TREE_CROSSER_NEAR_A), slot(3));
    EXPECT_EQ(tint(uires::tree::TREE_CROSSER_FAR_4), slot(1));
    EXPECT_EQ(tint(uires::tree::TREE_FRONT_PALMS_A), slot(3));
    uiResources = previous;
}

// A post's shadow falls from the foot of its sign post, whatever the post
// picture's own height: a post shorter than the sign post still casts from
// the sign post's bottom edge.
namespace {
// A recording renderer that puts a picture into the depth queue while the
// queue is on, as the back ends do.
class QueueingRenderer : public RecordingRenderer {
public:
    void drawSpriteCoordsColour(QMSprite* sprite, Colour colour, float x0, float y0, float x1, float y1, float u0,
                                float v0, float u1, float v1) override
    {
        if (depthQueueEnabled && enqueueRectColour(sprite, colour, x0, y0, x1, y1, UIrect{u0, v0, u1 - u0, v1 - v0}))
            return;
        RecordingRenderer::drawSpriteCoordsColour(sprite, colour, x0, y0, x1, y1, u0, v0, u1, v1);
    }
};
} // namespace

TEST_F(FrontPages, APostsShadowFallsFromTheFootOfItsSignPost)
{
    QueueingRenderer renderer;
    UIResourceSet set;
    ASSERT_TRUE(loadProjectUi(set)) << "the sample UI file is built with the tests";
    UIResourceSet* previous = std::exchange(uiResources, &set);
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* signPost = set.widgetTrees.get(uires::tree::TREE_SIGNPOST_A);
    ASSERT_TRUE(signPost && signPost->firstChild);
    root.addChild(signPost);
    root.place();
    UIwidget* postPicture = signPost->firstChild;
    postPicture->h = signPost->h - 140;
    // The other sign post's post, of the same picture, stays out of the queue.
    if (UIwidget* other = set.widgetTrees.get(uires::tree::TREE_SIGNPOST_B); other && other->firstChild)
        other->firstChild->flags &= ~UIwidget::FlagVisible;
    screen.draw(&renderer);
    const float foot = signPost->absY + signPost->h, bottom = signPost->absY + postPicture->h;
    const float squash = frontclock::shadowAt(FrontState::hour).squash;
    const QMSprite* post = asImage(postPicture) ? asImage(postPicture)->sprite : nullptr;
    int cast = 0;
    for (const RecordingRenderer::QueuedDraw& q : renderer.queuedDraws)
        if (q.sprite == post && post) {
            float lowest = q.p[0].y;
            for (const Vec2& p : q.p)
                lowest = std::max(lowest, p.y);
            EXPECT_NEAR(lowest, bottom + squash * (foot - bottom), 0.01f);
            ++cast;
        }
    EXPECT_EQ(cast, 1) << "the post is drawn into the shadow queue once";
    root.removeChild(signPost);
    uiResources = previous;
}

TEST_F(FrontPages, HelpEventsTurnTheWindowsPagesUntilQuit)
{
    registerGames(); // the games' help topics, as at start-up
    HelpW window(nullptr);
    struct Slot {
        explicit Slot(HelpW* w) { helpWindow = w; }
        ~Slot() { helpWindow = nullptr; }
    } slot(&window);
    screen.onEvent(255);
    ASSERT_NE(window.currentTopic(), nullptr);
    EXPECT_EQ(window.currentTopic()->pages[0].treeIndex, 379);
    screen.onEvent(249);
    EXPECT_EQ(window.currentTopic()->current, 1);
    screen.onEvent(246);
    EXPECT_EQ(window.currentTopic()->pages[0].treeIndex, 391);

    screen.onEvent(128);
    screen.onEvent(253);
    EXPECT_EQ(window.currentTopic()->pages[0].treeIndex, 391) << "ignored while the screen closes";
}
