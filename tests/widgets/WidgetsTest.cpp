/*
 * Exercises the in-game widgets on small hand-built trees: hit boxes, text search, the rolling
 * drums of scores and clocks, growing buttons and power-up buttons. The fixture resets the level
 * state and puts in a sound-counting effects double before each of its tests, and undoes both
 * afterwards. Pointer moves and clicks are set on a fake input and reach the widgets with the next
 * root.update, after which the tests look at widget state, counted sounds or recorded draw calls.
 * The last test stands outside the fixture because it measures a picture from the project's own
 * layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/WinShell.h"
#include "puzzle/BoardFx.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "support/FakeInput.h"
#include "support/ProjectLayout.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/HudButtons.h"
#include "widgets/ScoreW.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Key presses are counted among the flat sounds and hovers among the 3D ones; anything else lands
// in other, so a stray sound cannot pass for an expected one.
struct CountingFx : BoardFx {
    int hover = 0, keys = 0, other = 0;
    void sound(Sfx s, float, float) override { (s == Sfx::KeyPress1 || s == Sfx::KeyPress2 ? keys : other)++; }
    void sound3d(Sfx s, float, float, float, float, float) override { (s == Sfx::PowerupOn ? hover : other)++; }
};

class WidgetTest : public ::testing::Test {
protected:
    CountingFx fx;
    FakeInput input;
    void SetUp() override
    {
        LevelState::resetToStart();
        setBoardFx(&fx);
    }
    void TearDown() override
    {
        setBoardFx(nullptr);
        LevelState::resetToStart();
        // KeySoundOnlyWhileActive clears this process-wide flag; left false, it would silence the
        // key sounds of later tests.
        WinShell::state().active = true;
    }
};

TEST_F(WidgetTest, HitBoxIsStrictAndKeepsItsBuildSize)
{
    UIwidget w(UIrect{100, 100, 40, 20});
    // No update runs here, so the absolute position that the hit test reads is set by hand. The
    // box spans 100 to 140 by 100 to 120, and a point exactly on an edge counts as outside.
    w.absX = 100;
    w.absY = 100;
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {{120, 110, true}, {140, 110, false}, {100, 110, false}, {139.9f, 119.9f, true}, {120, 120, false}};
    for (const Case& c : cases)
        EXPECT_EQ(hitBoxContains(&w, c.x, c.y), c.inside) << c.x << "," << c.y;
    // Grown about its centre, the box stays 40 x 20 around the new centre.
    scaleRectAboutCentre(&w, 2);
    // Doubling about the centre (120, 110) moves the corner to (80, 90) and the right edge to 160,
    // but the hit box still ends at 140: 139 is in, 141 is out.
    w.absX = w.x;
    w.absY = w.y;
    EXPECT_TRUE(hitBoxContains(&w, 139, 110));
    EXPECT_FALSE(hitBoxContains(&w, 141, 110));
}

TEST_F(WidgetTest, TextSearchTakesOnlyPlainTexts)
{
    UIwidget root(UIrect{0, 0, 100, 100});
    root.addChild(new UIwidgetHT(UIrect{}, nullptr, u"hover"));
    root.addChild(new UIwidgetEdit(UIrect{0, 0, 50, 20}, nullptr, 8));
    // With only a hover text and an edit box in the tree, the search must come back empty. The
    // caption added next lies one level deeper, so finding it also shows that the search descends,
    // and that the parent search returns the box and not the root.
    EXPECT_EQ(findFirstTextWidget(&root), nullptr);
    auto* box = new UIwidget(UIrect{});
    auto* text = new UIwidgetT(UIrect{}, nullptr, u"caption");
    box->addChild(text);
    root.addChild(box);
    EXPECT_EQ(findFirstTextWidget(&root), text);
    EXPECT_EQ(findFirstTextWidgetParent(&root), box);
}

TEST_F(WidgetTest, ScalingTheFirstTwoChildrenByOneChangesNothing)
{
    UIwidget root(UIrect{});
    auto* a = new UIwidget(UIrect{1, 2, 30, 40});
    auto* b = new UIwidget(UIrect{5, 6, 70, 80});
    root.addChild(a);
    root.addChild(b);
    scaleFirstTwoChildren(&root, 1.0f);
    EXPECT_FLOAT_EQ(a->x, 1);
    EXPECT_FLOAT_EQ(a->w, 30);
    EXPECT_FLOAT_EQ(b->y, 6);
    EXPECT_FLOAT_EQ(b->h, 80);
}

TEST_F(WidgetTest, KeySoundOnlyWhileActive)
{
    // Either of the two key sounds may be played, as the double counts both in keys.
    keyPressSound(nullptr);
    EXPECT_EQ(fx.keys, 1);
    WinShell::state().active = false;
    keyPressSound(nullptr);
    EXPECT_EQ(fx.keys, 1);
}

std::string shown(const ScoreW& s)
{
    char16_t buf[16];
    s.visibleText(buf, 16);
    std::string out;
    for (int i = 0; buf[i]; ++i)
        out += static_cast<char>(buf[i]);
    return out;
}

// Sets up a minutes and seconds clock that counts down. The modulus of 6 makes the tens of seconds
// run from 0 to 5, so 65 reads 1:05.
void makeTimer(ScoreW& t)
{
    t.count = 5;
    t.separators = 32;
    t.moduli[1] = 6;
    t.rollForward = false;
}

TEST_F(WidgetTest, CounterShowsRightAlignedWithLeadingBlanks)
{
    UIwidget holder(UIrect{0, 0, 160, 30});
    auto* score = new ScoreW(&holder, 2);
    auto* timer = new ScoreW(&holder, 1);
    makeTimer(*timer);
    // Zero still shows one digit after seven blanks, and the clock below keeps its minutes digit,
    // so 5 reads 0:05.
    score->setValue(0);
    EXPECT_EQ(shown(*score), "       0");
    score->setValue(1234);
    EXPECT_EQ(shown(*score), "    1234");
    timer->value = 65.9f;
    timer->setValue(65);
    EXPECT_EQ(shown(*timer), " 1:05");
    timer->setValue(5);
    EXPECT_EQ(shown(*timer), " 0:05");
}

TEST_F(WidgetTest, DrumsRollATenthPerStep)
{
    UIwidget holder(UIrect{0, 0, 160, 30});
    auto* score = new ScoreW(&holder, 2);
    // setValue puts the drums in place at once, while writing value only sets the target that
    // update rolls them towards. From 19 to 20 the ones drum goes from 9 to 0 in ten steps of a
    // tenth. The limit of 50 ends the loop if a drum sticks.
    score->setValue(19);
    score->value = 20;
    int steps = 0;
    while (shown(*score) != "      20" && steps < 50) {
        score->update(16);
        ++steps;
    }
    EXPECT_EQ(steps, 10);

    auto* timer = new ScoreW(&holder, 1);
    makeTimer(*timer);
    timer->setValue(60);
    timer->value = 59;
    // Drum positions are in tenths of a digit, so a modulus of 6 gives 0 to 59, and one step back
    // from 0 is 59.
    timer->update(16);
    // The tens drum turns back through the wrap: it sits between 5 and 6 (the 0).
    EXPECT_EQ(timer->drum(1), 59);
    for (int i = 0; i < 20; ++i)
        timer->update(16);
    EXPECT_EQ(shown(*timer), " 0:59");

    // A clock run below zero shows zero and the drums rest.
    timer->value = -3;
    for (int i = 0; i < 200; ++i)
        timer->update(16);
    EXPECT_EQ(shown(*timer), " 0:00");
    EXPECT_EQ(timer->drum(0), 0);
}

TEST_F(WidgetTest, CountersPastWhatAnIntHoldsStayOnDigits)
{
    // Goals and clocks from hostile level tables: the drums must still hold
    // digits, never the wrapped conversion of a float past the int range.
    UIwidget holder(UIrect{0, 0, 160, 30});
    auto* score = new ScoreW(&holder, 2);
    auto* timer = new ScoreW(&holder, 1);
    makeTimer(*timer);
    // The first literal lies halfway between two floats and rounds to 2147483648, one past the
    // largest int. The others lie further out, and NaN fails every ordered comparison, so a plain
    // range check can miss it.
    const float values[] = {2147483584.0f, 3.0e9f, 1.0e30f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    for (float v : values) {
        for (ScoreW* w : {score, timer}) {
            w->value = v;
            for (int i = 0; i < 120; ++i)
                w->update(16);
            // Looks at every position a counter can have, not just those in use. A drum stays
            // below ten times its modulus: 100 for a modulus of 10, 60 for the clock's tens of
            // seconds.
            for (int d = 0; d < ScoreW::kMaxPositions; ++d) {
                EXPECT_GE(w->drum(d), 0) << v;
                EXPECT_LT(w->drum(d), 10 * w->moduli[d]) << v;
            }
        }
    }
    // This number has ten digits and the counter shows eight places, so only the kind of
    // characters is checked, not the number shown.
    score->setValue(std::numeric_limits<int>::max());
    EXPECT_EQ(shown(*score).find_first_not_of(" 0123456789"), std::string::npos);
}

TEST_F(WidgetTest, CounterWithAnEmptyClipDrawsNothing)
{
    RecordingRenderer g;
    UIwidget holder(UIrect{0, 0, 160, 30});
    auto* score = new ScoreW(&holder, 2);
    // Makes the recorder report an empty clip; the calls recorded so far are dropped so that only
    // draw is counted.
    g.clipResult = false;
    g.clearCalls();
    score->draw(&g);
    EXPECT_EQ(g.count("drawSpriteCoordsColour") + g.count("drawSpriteRectSubColour"), 0);
}

TEST_F(WidgetTest, ButtonWithoutClickIdNeverReacts)
{
    auto* holder = new UIwidgetS(UIrect{100, 100, 80, 40});
    UIwidget root(UIrect{0, 0, 800, 600});
    root.addChild(holder);
    auto* button = new ButtonW(holder, 1.0f, 1.125f);
    input.moveTo(140, 120);
    for (int i = 0; i < 30; ++i)
        root.update(16);
    EXPECT_EQ(button->ramp, 0.0f);
    EXPECT_EQ(fx.hover, 0);
    // The pointer has not moved since the steps above, so the id alone makes the button react. A
    // full ramp of 1 brings the scale to the constructor's upper value, 1.125.
    holder->clickId = 5;
    for (int i = 0; i < 30; ++i)
        root.update(16);
    EXPECT_FLOAT_EQ(button->ramp, 1.0f);
    EXPECT_FLOAT_EQ(holder->scale, 1.125f);
    EXPECT_EQ(fx.hover, 1); // once per entry, not per step
    // One step outside the button is enough to end the hover, so coming back counts as a new entry
    // and sounds again.
    input.moveTo(500, 500);
    root.update(16);
    input.moveTo(140, 120);
    root.update(16);
    EXPECT_EQ(fx.hover, 2);
}

TEST_F(WidgetTest, PowerupClickIsTakenEvenWhenShort)
{
    UIwidget root(UIrect{0, 0, 800, 600});
    auto* holder = new UIwidget(UIrect{10, 10, 64, 64});
    root.addChild(holder);
    auto* pup = new PupW(holder, UIrect{}, UIrect{});
    pup->cost_ = 5;
    root.update(16); // positions
    // With 3 points against a cost of 5 nothing is armed, yet the press is cleared from the input,
    // so whatever reads it later does not see it.
    LevelState::powerupPoints = 3;
    input.pressAt(42, 42);
    root.update(16);
    EXPECT_EQ(input->pressed & MouseLeft, 0); // consumed
    EXPECT_EQ(LevelState::armedPowerup, nullptr);
    LevelState::powerupPoints = 6;
    input.pressAt(42, 42);
    root.update(16);
    EXPECT_EQ(LevelState::armedPowerup, pup);
    // A second click on the armed button disarms it.
    input.pressAt(42, 42);
    root.update(16);
    EXPECT_EQ(LevelState::armedPowerup, nullptr);
}

// A power-up button's cost stands left of its badge, centred on the badge's
// height: the digits' ink is as far above the badge's middle as below it.
TEST(PowerupCost, IsCentredOnItsBadgesHeight)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    UIResourceSet& set = layout.set();
    RecordingRenderer g;
    const UIrect* badge = set.rects.get(uires::rect::RECT_COST_BADGE);
    ASSERT_TRUE(badge);
    UIwidget root(UIrect{0, 0, 800, 600});
    auto* holder = new UIwidget(UIrect{20, 500, 64, 64});
    root.addChild(holder);
    auto* pup = new PupW(holder, UIrect{}, UIrect{});
    pup->cost_ = 10;
    root.update(16);
    g.clearCalls();
    pup->draw(&g);
    // The badge's top left corner, worked out from its place 4 px in from the button's right and
    // bottom edges.
    const float bx = pup->absX + pup->w - badge->w - 4, by = pup->absY + pup->h - badge->h - 4;
    QMSprite* badgeSheet = set.images.get(uires::img::IMG_CURSOR);
    float top = 1e9f, bottom = -1e9f;
    // The digits are told from the other sprites by their sheet and by a right edge no further
    // than the badge's left, with 1 px to spare. The arguments used are the right edge (2), the
    // top (1) and the bottom (3).
    for (const RecordedCall& c : g.calls)
        if (c.op == "drawSpriteCoordsColour" && c.sprite != badgeSheet && c.args.size() == 8 && c.args[2] <= bx + 1) {
            top = std::min(top, c.args[1]);
            bottom = std::max(bottom, c.args[3]);
        }
    // If no digit matched, top is still 1e9 and bottom -1e9, so the test stops here instead of
    // comparing a meaningless middle of 0.
    ASSERT_LT(top, bottom) << "the cost is drawn left of the badge";
    EXPECT_NEAR((top + bottom) / 2, by + badge->h / 2, 3.0f) << "digits from " << top << " to " << bottom;
}

} // namespace
