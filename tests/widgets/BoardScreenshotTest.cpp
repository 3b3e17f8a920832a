// A board in play drawn on the software device: columns of tiles, a carried
// hand, pops and the HUD counters and power-up buttons, compared with
// tests/expected/board_in_play.png.
//
// After a deliberate change to how the board draws, look at the new picture
// and store it with
//     PELNORA_UPDATE_GOLDENS=1 ./test_widgets --gtest_filter='BoardScreenshot*'
#include "render/DXFixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <memory>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "support/board/BoardHarness.h"
#include "puzzle/Hud.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackHand.h"
#include "puzzle/TilePicture.h"
#include "render/PngWriter.h"
#include "support/Golden.h"
#include "support/TestSupport.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/HudButtons.h"
#include "widgets/ScoreW.h"
#include "support/PanelRoom.h"
#include "support/ProjectLayout.h"

using namespace dxtest;

namespace {

class BoardScreenshot : public DXTest {
protected:
    std::unique_ptr<UIResourceSet> set;
    UIResourceSet* previous = nullptr;
    void TearDown() override
    {
        freeTilePictureRegistry();
        uiResources = previous;
        set.reset();
        DXTest::TearDown();
    }
};

// Four pictures of up to three cells, each cell a flat colour with a frame.
uint32_t sheetPixel(int x, int y)
{
    static const uint32_t kinds[4][3] = {{0xD04040, 0xE07060, 0xF0A090},
                                         {0x40A040, 0x60C060, 0x90E090},
                                         {0x4060D0, 0x6080E0, 0x90B0F0},
                                         {0xC0A030, 0xD0B850, 0xE8D080}};
    const int cell = x / 72, kind = y / 36;
    const int cx = x % 72, cy = y % 36;
    if (cx < 3 || cy < 3 || cx >= 69 || cy >= 33)
        return rgba(20, 20, 30);
    const uint32_t c = kinds[kind][cell];
    return rgba((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

TEST_F(BoardScreenshot, ABoardInPlay)
{
    start(800, 600);
    previous = uiResources;
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();

    QMSprite* sheet = picture(216, 144, sheetPixel);
    registerHarnessPictures(sheet);
    BoardHarness::Options o;
    o.seed = 5;
    o.kinds = 4;
    o.goal = 50;
    BoardHarness h(o);

    UIwidget hud(UIrect{0, 0, 800, 600});
    auto* scoreHolder = new UIwidget(UIrect{600, 8, 180, 30});
    auto* timeHolder = new UIwidget(UIrect{600, 44, 110, 30});
    auto* pupHolder = new UIwidget(UIrect{20, 520, 64, 64});
    hud.addChild(scoreHolder);
    hud.addChild(timeHolder);
    hud.addChild(pupHolder);
    auto* score = new ScoreW(scoreHolder, 2);
    auto* timer = new ScoreW(timeHolder, 1);
    timer->count = 5;
    timer->separators = 32;
    timer->moduli[1] = 6;
    timer->rollForward = false;
    auto* pup = new PupW(pupHolder, UIrect{64, 0, 64, 64}, UIrect{0, 0, 64, 64});
    pup->cost_ = 5;
    hudScore = score;
    hudTimer = timer;
    score->setValue(1250);
    timer->setValue(83);

    h.idle(420);
    // Lift a piece from the third column and carry it half way across.
    StackFrame* board = h.game().board;
    Stack* col = board->column(2);
    ASSERT_TRUE(col && col->bottom);
    const int px = static_cast<int>(col->bottom->x), py = static_cast<int>(col->bottom->y - 10);
    h.step(HarnessInput{px, py, true, false});
    for (int i = 0; i < 20; ++i)
        h.step(HarnessInput{px + 8 * i, py - 6 * i, false, false});
    ASSERT_TRUE(h.game().hand) << "the press should have lifted a piece";
    hud.update(16);

    frame(0xFF304050u);
    h.draw(g.get());
    hud.draw(g.get());
    g->endFrame();
    hudScore = hudTimer = nullptr;

    matchesGolden("board_in_play", *backBuffer(), 2);
}

} // namespace

namespace {

// The HUD's counters on the software device, each in its box as the layout
// places it over the bay's HUD plaque, caught half way through a roll: every lit
// pixel of the digits, the ones leaving and the ones coming in, lies inside
// the counter's box and inside the plaque's dark face, clear of its rim
// (14 px on each side, where the caption lines end).
TEST_F(BoardScreenshot, RollingDigitsStayInsideTheirBoxOnThePlaque)
{
    start(800, 600);
    previous = uiResources;
    set = std::make_unique<UIResourceSet>();
    ASSERT_TRUE(loadProjectUi(*set)) << "the sample UI file is built with the tests";
    uiResources = set.get();
    struct Counter {
        const char* what;
        int tree, box, mode, count;
    };
    static constexpr Counter kCounters[] = {
        {"score", uires::tree::TREE_HUD_SCORE, 10289, 2, 8},
        {"clock", uires::tree::TREE_HUD_TIMER, 10291, 1, 5},
        {"goal", uires::tree::TREE_HUD_GOAL, 10293, 2, 3},
    };
    static constexpr int kPlaques[][2] = {{uires::tree::TREE_HUD_LEVEL, uires::wid::W_HUD_PLAQUE}};
    for (const auto& plaque : kPlaques) {
        const UIwidget* face = set->findWidget(plaque[0], plaque[1]);
        ASSERT_NE(face, nullptr);
        float fx, fy;
        screenOrigin(face, fx, fy);
        for (const Counter& c : kCounters) {
            SCOPED_TRACE(std::string(c.what) + " on plaque " + std::to_string(plaque[0]));
            const UIwidget* placed = set->findWidget(c.tree, c.box);
            ASSERT_NE(placed, nullptr);
            UIrect box{0, 0, placed->w, placed->h};
            screenOrigin(placed, box.x, box.y);
            UIwidget hud(UIrect{0, 0, 800, 600});
            auto* holder = new UIwidget(box);
            hud.addChild(holder);
            auto* counter = new ScoreW(holder, c.mode);
            counter->count = c.count;
            if (c.mode == 1) {
                counter->separators = 32;
                counter->moduli[1] = 6;
            }
            counter->setValue(c.mode == 1 ? 5 * 60 + 55 : 88888888);
            counter->value = c.mode == 1 ? 6 * 60 + 6 : 99999999;
            for (int i = 0; i < 5; ++i)
                hud.update(16);
            frame(0xFF000000u);
            hud.draw(g.get());
            g->endFrame();
            const float left = std::max(box.x, fx + 14), right = std::min(box.x + box.w, fx + face->w - 14);
            int inside = 0, outside = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 260; ++x) {
                    if ((px(x, y) & 0xFFFFFFu) == 0)
                        continue;
                    const bool in = x >= left && x < right && y >= box.y && y < box.y + box.h;
                    (in ? inside : outside)++;
                }
            EXPECT_GT(inside, 0) << "the digits are drawn";
            EXPECT_EQ(outside, 0) << "no digit reaches out of the box or onto the plaque's rim";
        }
    }
}

} // namespace
