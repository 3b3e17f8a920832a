// The map's level buttons: the rise with its single rumble and the shake,
// hover on locked buttons, the brightness rules, the marker's squash and the
// challenge frame index; on the project's layout, the ornament each kind of
// level carries by the look its board mode registered, and the clip that
// hides the sinking face.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "render/QMSprite.h"
#include "state/Campaign.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/UiIds.h"
#include "state/PelnoraProfile.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/GameIndicators.h"
#include "widgets/LevelButtonW.h"

namespace {

// Tally of calls to the map's shake hook; SetUp zeroes it, so a test reads just its own shakes.
int shakes = 0;

// Gives a test one empty level set, published through currentLevelSet, and a placeholder widget to
// hang buttons on. The map's shared state is global, so SetUp and TearDown both put it back; a
// value left behind would reach the next test.
class LevelButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shakes = 0;
        MapShared::shake = [](float, float) { ++shakes; };
        MapShared::currentButton = nullptr;
        MapShared::phase = 0;
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        placeholder = std::make_unique<UIwidget>(UIrect{100, 300, 80, 80});
        // The first child stands for the button's face; the glass and clip tests below read their
        // expected positions from it.
        placeholder->addChild(new UIwidget(UIrect{0, 0, 80, 80}));
    }
    void TearDown() override
    {
        // The set dies with the fixture after this call, so the global pointer to it is cleared
        // first. The same goes for the button table, whose entries would otherwise outlast the
        // buttons.
        currentLevelSet = nullptr;
        MapShared::shake = nullptr;
        for (auto& b : MapShared::buttons)
            b = nullptr;
    }
    // The index counts from zero, so level 5 of a set is index 4. The new button attaches itself
    // under the placeholder, which is why updating the placeholder updates the button too.
    LevelButtonW* button(int index) { return new LevelButtonW(placeholder.get(), index); }

    FakeInput input;
    std::unique_ptr<LevelSetProgress> set;
    std::unique_ptr<UIwidget> placeholder;
};

// A locked button must stay down without shaking. Once unlocked, it takes 2 s at 16 ms a step,
// which is 125 steps; the tolerance of 0.02 s allows one step either way, since 124 steps give
// 1.984 s and 126 give 2.016 s.
TEST_F(LevelButtonTest, RisesInTwoSecondsWithOneRumbleAndAShakeEveryStep)
{
    LevelButtonW* b = button(0);
    for (int i = 0; i < 10; ++i)
        b->update(16);
    EXPECT_EQ(b->rise, 0.0f);
    EXPECT_EQ(shakes, 0);
    set->unlock(0);
    int steps = 0;
    // The cap ends the loop if the rise ever stalls; 1000 steps would be 16 s, so the duration
    // check below then fails instead of the test hanging.
    while (b->rise < 1 && steps < 1000) {
        b->update(16);
        ++steps;
    }
    EXPECT_EQ(b->rumbles, 1);
    EXPECT_EQ(shakes, steps);
    EXPECT_NEAR(steps * 0.016f, 2.0f, 0.02f);
    // One step past the end of the rise must add no shake.
    b->update(16);
    EXPECT_EQ(shakes, steps);
}

TEST_F(LevelButtonTest, LockedButtonNeverHovers)
{
    LevelButtonW* b = button(0);
    placeholder->update(16);
    // Half of the placeholder's 80 pixels each way, so the pointer rests in the middle of the
    // button.
    input.moveTo(static_cast<int>(b->absX + 40), static_cast<int>(b->absY + 40));
    placeholder->update(16);
    EXPECT_FALSE(b->hovered);
    EXPECT_EQ(b->hoverGlow, 0.0f);
    // The pointer does not move again. Unlocking is the one thing that changes, so the hover that
    // follows shows that the lock alone was holding it back.
    set->unlock(0);
    placeholder->update(16);
    EXPECT_TRUE(b->hovered);
}

// A completed level stays at half brightness until its burst has played or the level after it is
// open. Index 19 is the exception: it reaches full brightness with neither.
TEST_F(LevelButtonTest, CompletedLevelBrightensOnlyAfterBurstOrWithItsNextOpen)
{
    const struct {
        int index;
        bool nextOpen, burst;
        // Brightness expected after 60 steps of 16 ms, a little under one second.
        float after;
    } cases[] = {
        {3, false, false, 0.5f},
        {3, true, false, 1.0f},
        {3, false, true, 1.0f},
        {19, false, false, 1.0f},
    };
    for (const auto& c : cases) {
        // A fresh set for each row keeps unlocks from leaking. The second row opens index 4, and
        // with that still open the third row would brighten even if its burst did nothing.
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        set->unlock(c.index);
        set->setCompleted(c.index);
        if (c.nextOpen)
            set->unlock(c.index + 1);
        LevelButtonW* b = button(c.index);
        if (c.burst)
            b->burst();
        for (int i = 0; i < 60; ++i)
            b->update(16);
        EXPECT_FLOAT_EQ(b->brightness, c.after) << c.index;
    }
}

// At value 1 the marker is on the ground, a quarter wider and a quarter lower: 48 by 64 becomes 60
// by 48, with no lift. At value 0 it has its plain width and full lift.
TEST_F(LevelButtonTest, MarkerSquashesAtTheBottomOfItsBounce)
{
    float w = 0, h = 0, lift = 0;
    LevelButtonW::markerSize(1.0f, w, h, lift);
    EXPECT_FLOAT_EQ(w, 1.25f * 48);
    EXPECT_FLOAT_EQ(h, 0.75f * 64);
    EXPECT_FLOAT_EQ(lift, 0);
    LevelButtonW::markerSize(0.0f, w, h, lift);
    EXPECT_FLOAT_EQ(w, 48);
    EXPECT_FLOAT_EQ(lift, 1);
}

// The cycle is cut into eight frames, so 0.125 already gives frame 1. A phase of exactly 1.0 is
// the edge that matters: a plain multiplication by eight would give 8, one past the last frame.
TEST_F(LevelButtonTest, ChallengeFrameStaysInsideItsTable)
{
    for (float t : {0.0f, 0.124f, 0.125f, 0.5f, 0.999f, 1.0f}) {
        const int n = LevelButtonW::challengeFrame(t);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 7) << t;
    }
    EXPECT_EQ(LevelButtonW::challengeFrame(0.125f), 1);
    // The bob is lowest a quarter of the way through its cycle, highest at three quarters and
    // halfway up in the middle.
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.25f), 0.0f);
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.75f), 1.0f);
    EXPECT_FLOAT_EQ(LevelButtonW::bobValue(0.5f), 0.5f);
}

// Three looks of the kinds the games register, on board modes 0, 1 and 2: a
// bonus sign with its icon off centre, a bonus plate and a letters sign, and
// a piece ornament with icons standing alone.
const LevelButtonW::Look kSignLook{
    .challengeCoin = uires::img::IMG_COIN_FIREWORK,
    .bonusSign = uires::rect::RECT_FIREWORK_BONUS_SIGN,
    .iconOffset = 6,
};
// Members not named here keep their defaults. This look has no bonusSign, so a bonus level on its
// board mode is recognised by the plate.
const LevelButtonW::Look kPlateLook{
    .challengeCoin = uires::img::IMG_COIN_SMOOTHIE,
    .lettersSheet = uires::img::IMG_LETTERS_ORNAMENT,
    .lettersBase = uires::rect::RECT_LETTERS_BASE,
    .lettersSign = uires::rect::RECT_LETTERS_SWING,
    .bonusPlate = uires::rect::RECT_SMOOTHIE_BONUS_PLATE,
};
// The piece appears when a level's frameFlags carry pieceFlag. With iconAlone the award icon needs
// no sign, and it shows as a dark silhouette while the button is dim.
const LevelButtonW::Look kPieceLook{
    .challengeCoin = uires::img::IMG_COIN_TIKI,
    .pieceFlag = 0x800000,
    .pieceSheet = uires::img::IMG_TILES_TIKI,
    .pieceRect = uires::rect::RECT_TIKI_ORNAMENT,
    .pieceShine = uires::rect::RECT_TIKI_ORNAMENT_GLOW,
    .iconAlone = true,
};

// Adds what drawing needs: looks for board modes 0 to 2, the project's built layout in
// uiResources, and a renderer that records calls. Mode 7 is left without a look on purpose, for
// the test of a bare level.
class LevelButtonDraw : public LevelButtonTest {
protected:
    void SetUp() override
    {
        LevelButtonTest::SetUp();
        LevelButtonW::setLook(0, &kSignLook);
        LevelButtonW::setLook(1, &kPlateLook);
        LevelButtonW::setLook(2, &kPieceLook);
        std::ifstream in(std::string(PELNORA_BINARY_DIR) + "/ui/ui.uie", std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A fatal failure in SetUp makes GoogleTest skip the test body, while TearDown still runs.
        ASSERT_FALSE(bytes.empty()) << "the sample layout is not built";
        QMByteBuffer stream(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        uiResources = new UIResourceSet();
        ASSERT_TRUE(uiResources->load(stream));
    }
    void TearDown() override
    {
        // The widgets go first, while the looks, the level set and the resources they draw from
        // still exist.
        placeholder.reset();
        LevelButtonW::forgetLooks();
        LevelButtonTest::TearDown();
        delete uiResources;
        uiResources = nullptr;
    }
    // A risen button of level 2, drawn once.
    LevelButtonW* drawn(LevelDef* def, float brightness)
    {
        set = std::make_unique<LevelSetProgress>(0);
        currentLevelSet = set.get();
        // The set takes ownership of the definition here. Callers fill in its fields before the
        // call and must not delete it; it lives until the next set replaces this one.
        set->setLevel(2, std::unique_ptr<LevelDef>(def));
        set->unlock(2);
        LevelButtonW* b = button(2);
        // Setting the rise directly skips the two seconds of updates, so the face is fully up for
        // the drawing.
        b->rise = 1;
        b->brightness = brightness;
        // A step of zero time brings the widgets up to date without moving the brightness away
        // from the value just set.
        placeholder->update(0);
        g.clearCalls();
        b->draw(&g);
        return b;
    }
    // Whether a call drew `rectIndex` of `image` (any form), with the colour when asked.
    bool drew(int image, int rectIndex, uint32_t colour = 0, bool anyColour = true) const
    {
        // Images are compared by sprite pointer and rectangles by their top left corner in the
        // sheet; width and height are not compared. A rectangle missing from the layout counts as
        // not drawn.
        QMSprite* s = uiResources->images.get(image);
        const UIrect* r = uiResources->rects.get(rectIndex);
        for (const RecordedCall& c : g.calls) {
            if (c.sprite != s || !r)
                continue;
            const std::vector<float>& a = c.args;
            // The two calls lay out their arguments differently. The points form has four x, y
            // corners first, so the source corner sits at 8 and 9; the coords form has four
            // destination numbers first, so it sits at 4 and 5.
            const bool points = c.op == "drawSpritePointsSubColour" && a.size() == 12 && a[8] == r->x && a[9] == r->y;
            const bool coords = c.op == "drawSpriteCoordsColour" && a.size() == 8 && a[4] == r->x && a[5] == r->y;
            if ((points || coords) && (anyColour || c.colour == colour))
                return true;
        }
        return false;
    }
    // Returns a raw pointer whose ownership passes to the level set inside drawn, or to setLevel
    // where a test builds its own set.
    static LevelDef* level(int boardMode) { return new LevelDef(u"l", 0, boardMode, 0, 10, 6, 72.0f, 36.0f); }

    RecordingRenderer g;
};

// Each row sets one reason for an ornament on a plain level, draws it at the given brightness and
// looks for one rectangle in an exact colour.
TEST_F(LevelButtonDraw, EachKindOfLevelCarriesItsOrnament)
{
    using namespace uires;
    const struct {
        const char* what;
        int boardMode;
        // These go into the level's fields of other names: intro into trophy and bonus into
        // bonusAllowance.
        int tutorial, challenge, intro, bonus, frameFlags;
        float brightness;
        int image, rect;
        // The top byte is the alpha, which follows the brightness: 0.5 of 255 is 127, or 0x7F. A
        // silhouette has the same alpha over black.
        uint32_t colour;
    } cases[] = {
        {"intro 1", 0, 0, 0, 1, 0, 0, 1.0f, img::IMG_LEVEL_ORNAMENTS, rect::RECT_INTRO_ORNAMENT_1, 0xFFFFFFFFu},
        {"intro 3", 1, 0, 0, 3, 0, 0, 0.5f, img::IMG_LEVEL_ORNAMENTS, rect::RECT_INTRO_ORNAMENT_3, 0x7FFFFFFFu},
        {"tutorial sign", 2, 1, 0, 0, 0, 0, 1.0f, img::IMG_LEVEL_ORNAMENTS, rect::RECT_TUTORIAL_SIGN, 0xFFFFFFFFu},
        {"firework bonus sign", 0, 0, 0, 0, 12, 0, 1.0f, img::IMG_LEVEL_BUTTONS, rect::RECT_FIREWORK_BONUS_SIGN,
         0xFFFFFFFFu},
        {"firework award icon", 0, 0, 0, 0, 12, 0, 1.0f, img::IMG_AWARD_ICONS, rect::RECT_AWARD_12, 0xFFFFFFFFu},
        {"tiki icon as a silhouette", 2, 0, 0, 0, 200, 0, 0.5f, img::IMG_TILES_TIKI, StateUi::kRectTikiAwardIcon[0],
         0x7F000000u},
        {"tiki icon in full", 2, 0, 0, 0, 200, 0, 1.0f, img::IMG_TILES_TIKI, StateUi::kRectTikiAwardIcon[0],
         0xFFFFFFFFu},
        {"tiki help ornament", 2, 0, 0, 0, 0, 0x800000, 1.0f, img::IMG_TILES_TIKI, rect::RECT_TIKI_ORNAMENT,
         0xFFFFFFFFu},
        {"smoothie bonus plate", 1, 0, 0, 0, 3, 0, 1.0f, img::IMG_LEVEL_BUTTONS, rect::RECT_SMOOTHIE_BONUS_PLATE,
         0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        LevelDef* def = level(c.boardMode);
        def->tutorial = c.tutorial;
        def->challengeRound = static_cast<uint8_t>(c.challenge);
        def->trophy = c.intro;
        def->bonusAllowance = c.bonus;
        def->frameFlags = c.frameFlags;
        drawn(def, c.brightness);
        EXPECT_TRUE(drew(c.image, c.rect, c.colour, false)) << c.what;
    }
    // Below full brightness a firework bonus shows its sign but not its icon.
    LevelDef* dim = level(0);
    dim->bonusAllowance = 12;
    // At 0.75 the sign is there but the icon is not, so the icon waits for full brightness and not
    // just for anything above half.
    drawn(dim, 0.75f);
    EXPECT_TRUE(drew(img::IMG_LEVEL_BUTTONS, rect::RECT_FIREWORK_BONUS_SIGN));
    EXPECT_FALSE(drew(img::IMG_AWARD_ICONS, rect::RECT_AWARD_12));
    // A plain level has no ornament at all.
    drawn(level(0), 1.0f);
    EXPECT_FALSE(drew(img::IMG_LEVEL_ORNAMENTS, rect::RECT_TUTORIAL_SIGN));
    EXPECT_FALSE(drew(img::IMG_LEVEL_ORNAMENTS, rect::RECT_INTRO_ORNAMENT_1));
    // A board mode without a look shows neither a bonus sign nor a piece.
    LevelDef* bare = level(7);
    // Both values brought up an ornament in the rows above, so the missing look is what keeps them
    // hidden here.
    bare->bonusAllowance = 12;
    bare->frameFlags = 0x800000;
    drawn(bare, 1.0f);
    EXPECT_FALSE(drew(img::IMG_LEVEL_BUTTONS, rect::RECT_FIREWORK_BONUS_SIGN));
    EXPECT_FALSE(drew(img::IMG_TILES_TIKI, rect::RECT_TIKI_ORNAMENT));
}

// The campaign's introduction levels (5, 13 and 20 of every set) carry their
// introduction's icon on the map, bobbing at half the plain rate; the level
// after each carries none.
TEST_F(LevelButtonDraw, TheCampaignsIntroductionLevelsShowTheirIconAndBobSlowly)
{
    using namespace uires;
    // Entry 0 is filler, so that a variant number indexes its own icon directly.
    const int icons[4] = {0, rect::RECT_INTRO_ORNAMENT_1, rect::RECT_INTRO_ORNAMENT_2, rect::RECT_INTRO_ORNAMENT_3};
    const struct {
        // The level counts from one, as players see it; variant 0 means no introduction icon.
        int level, variant;
    } cases[] = {{5, 1}, {13, 2}, {20, 3}, {6, 0}, {14, 0}};
    for (int kind = 0; kind < 3; ++kind)
        for (const auto& c : cases) {
            // Names the failing case by one number: 213 is set 2, level 13.
            SCOPED_TRACE(kind * 100 + c.level);
            set = std::make_unique<LevelSetProgress>(kind);
            buildCampaignSet(*set);
            currentLevelSet = set.get();
            set->unlock(c.level - 1);
            // A new placeholder holds just this case's face and button, so the timed update below
            // does not run buttons from earlier cases.
            placeholder = std::make_unique<UIwidget>(UIrect{100, 300, 80, 80});
            placeholder->addChild(new UIwidget(UIrect{0, 0, 80, 80}));
            LevelButtonW* b = button(c.level - 1);
            b->rise = 1;
            b->brightness = 1;
            b->bobPhase = 0.25f;
            // A tenth of a second at half rate moves the phase from 0.25 to 0.30; the plain rate
            // would take it to 0.35.
            placeholder->update(100);
            g.clearCalls();
            b->draw(&g);
            for (int k = 1; k <= 3; ++k)
                EXPECT_EQ(drew(img::IMG_LEVEL_ORNAMENTS, icons[k]), k == c.variant) << "icon " << k;
            if (c.variant) {
                EXPECT_NEAR(b->bobPhase, 0.25f + 0.5f * 0.1f, 1e-4f) << "the introduction bobs at half the rate";
            }
        }
}

// The bonus plate's recipe glass shows only on a fully lit button: the glass
// 44 px right of the face's left edge and the recipe's first fruit 28 px right
// of it, both on the plate's line 44 px below its top.
TEST_F(LevelButtonDraw, TheBonusPlatesGlassShowsOnAFullyLitButtonBesideItsFruit)
{
    struct Glass {
        int recipe;
        float glassX, fruitX, y;
    };
    // Static, because the hook's lambda captures nothing and could not reach a local list. It is
    // cleared at the start since it outlives a single run of the test.
    static std::vector<Glass> glasses;
    glasses.clear();
    indicatorHooks.drawRecipeGlass = [](QMGraphics*, int recipe, float glassX, float fruitX, float y) {
        glasses.push_back({recipe, glassX, fruitX, y});
    };
    // 0.99 is the telling value: being almost lit is still not enough for the glass.
    for (float brightness : {0.5f, 0.75f, 0.99f}) {
        LevelDef* def = level(1);
        def->bonusAllowance = 3;
        drawn(def, brightness);
        EXPECT_TRUE(glasses.empty()) << "a plate at brightness " << brightness << " shows no glass";
    }
    LevelDef* def = level(1);
    def->bonusAllowance = 3;
    LevelButtonW* b = drawn(def, 1.0f);
    // The hook is removed before the first assertion that can leave the test, so it cannot stay
    // installed for later tests.
    indicatorHooks.drawRecipeGlass = nullptr;
    ASSERT_EQ(glasses.size(), 1u);
    (void)b;
    const UIwidget* face = placeholder->firstChild; // the button's face: its placeholder's first child
    // Stays negative if no call draws the plate, which the assertion after the loop turns into a
    // clear failure.
    float plateY = -1;
    const UIrect* plate = uiResources->rects.get(uires::rect::RECT_SMOOTHIE_BONUS_PLATE);
    for (const RecordedCall& c : g.calls)
        if (c.op == "drawSpriteCoordsColour" && c.args.size() == 8 && plate && c.args[4] == plate->x &&
            c.args[5] == plate->y)
            plateY = c.args[1];
    ASSERT_GE(plateY, 0) << "the plate is drawn";
    EXPECT_EQ(glasses[0].recipe, 3);
    EXPECT_FLOAT_EQ(glasses[0].glassX, face->absX + 44);
    EXPECT_FLOAT_EQ(glasses[0].fruitX, face->absX + 28);
    EXPECT_FLOAT_EQ(glasses[0].y, plateY + 44);
}

TEST_F(LevelButtonDraw, ChallengeCoinTurnsThroughItsEightFramesOfItsLooksSheet)
{
    // In the order of the registered looks, so the board mode picks its sheet.
    const int sheets[3] = {uires::img::IMG_COIN_FIREWORK, uires::img::IMG_COIN_SMOOTHIE, uires::img::IMG_COIN_TIKI};
    for (int kind = 0; kind < 3; ++kind)
        for (float phase : {0.0f, 0.3f, 0.6f, 0.9f, 1.0f}) {
            LevelDef* def = level(kind);
            def->challengeRound = 1;
            set = std::make_unique<LevelSetProgress>(0);
            currentLevelSet = set.get();
            set->setLevel(2, std::unique_ptr<LevelDef>(def));
            set->unlock(2);
            LevelButtonW* b = button(2);
            b->rise = 1;
            b->bobPhase = phase;
            placeholder->update(0);
            g.clearCalls();
            b->draw(&g);
            // A phase of exactly 1 has wrapped to 0 in the update.
            EXPECT_LT(b->bobPhase, 1.0f);
            // Taken from the phase after the update, since that is the one the drawing used.
            const int n = LevelButtonW::challengeFrame(b->bobPhase);
            bool found = false;
            for (const RecordedCall& c : g.callsOf("drawSpriteCoordsColour"))
                if (c.sprite == uiResources->images.get(sheets[kind])) {
                    // The sheet has four columns and two rows of 64 pixel frames: frame 7 is
                    // column 3, row 1, and starts at 192, 64.
                    EXPECT_FLOAT_EQ(c.args[4], 64.0f * (n % 4)) << kind << " " << phase;
                    EXPECT_FLOAT_EQ(c.args[5], 64.0f * (n / 4)) << kind << " " << phase;
                    EXPECT_LE(c.args[7], 128.0f) << "inside the 4 x 2 sheet";
                    found = true;
                }
            // Without this, a coin that was never drawn would pass, because the checks in the loop
            // would not run.
            EXPECT_TRUE(found) << kind << " " << phase;
        }
}

TEST_F(LevelButtonDraw, SinkingFaceIsClippedAtTheFaceWidgetsBottom)
{
    LevelButtonW* b = drawn(level(0), 1.0f);
    b->rise = 0.5f;
    g.clearCalls();
    // Recorded as the first clip, which is why the button's own clip is looked up at index 1
    // below. It also gives the button a known clip to restore.
    g.setClipRect(0, 0, 800, 600);
    b->draw(&g);
    const std::vector<RecordedCall> clips = g.callsOf("setClipRect");
    ASSERT_GE(clips.size(), 2u);
    UIwidget* faceWidget = placeholder->firstChild;
    // The clip's bottom edge is a whole pixel: any fraction in the face's bottom is cut off.
    EXPECT_FLOAT_EQ(clips[1].args[3], static_cast<float>(static_cast<int>(faceWidget->absY + faceWidget->h)));
    EXPECT_FLOAT_EQ(clips.back().args[3], 600) << "the clip comes back";
}

} // namespace
