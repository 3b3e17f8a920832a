// The tiki board's push arrows on the real level screen with the sample
// data: they are drawn over the board, so that a column grown as tall as it
// goes under its arrow leaves the arrow whole and in sight.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowRun.h"
#include "games/tiki/TikiGame.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/TilePicture.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"

namespace {

class TikiArrows : public FlowRun {};

bool overlaps(const RecordedCall& c, const UIwidget* w)
{
    return c.args.size() >= 4 && c.args[0] < w->absX + w->w && w->absX < c.args[2] && c.args[1] < w->absY + w->h &&
           w->absY < c.args[3];
}

TEST_F(TikiArrows, AFullColumnLeavesItsPushArrowDrawnOverIt)
{
    load();
    ASSERT_TRUE(selectProfile(u"Arrows"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    LevelSetProgress& set = profile->set(2);
    set.current = 1;
    set.setCompleted(1); // no tip before it
    currentLevelSet = &set;
    switchSubGame(ScreenLevel, set.level(1), true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel) && dynamic_cast<TikiGame*>(currentGameManager); }, 600));
    ASSERT_TRUE(framesUntil([] { return LevelState::countdown <= 0 && LevelState::startDelay <= 0; }, 600));
    auto* tiki = dynamic_cast<TikiGame*>(currentGameManager);
    Stack* first = tiki->board->firstColumn;
    ASSERT_NE(first, nullptr);
    while (first->bottom)
        first->deleteTile(first->bottom);
    TilePicture* monkey = findTilePicture(0x3000);
    ASSERT_NE(monkey, nullptr);
    // As tall as it grows before it stands in danger, which pauses the level
    // for its help page.
    for (int i = 0; i < LevelState::maxColumnHeight - 1; ++i)
        first->insertTiles(new Tile(monkey->cellAt(0, 1), false), 16, 0.0001f, false); // halves that never make a tiki
    ASSERT_TRUE(framesUntil([&] { return first->top && first->top->speed == 0 && first->top->y > 0; }, 1500))
        << "the column settles";
    ASSERT_EQ(first->count, static_cast<unsigned>(LevelState::maxColumnHeight - 1));

    UIwidget* arrow = uiResources->findWidget(uires::tree::TREE_TIKI_ARROWS, uires::wid::W_TIKI_ARROW_0);
    ASSERT_NE(arrow, nullptr);
    RecordingRenderer g;
    getPLGame()->draw(&g);
    QMSprite* tiles = uiResources->images.get(uires::img::IMG_TILES_TIKI);
    QMSprite* arrows = uiResources->images.get(uires::img::IMG_ARROWS);
    int lastTileOver = -1, arrowAt = -1, i = 0;
    for (const RecordedCall& c : g.calls) {
        if (c.sprite == tiles && overlaps(c, arrow))
            lastTileOver = i;
        if (c.sprite == arrows && overlaps(c, arrow))
            arrowAt = i;
        ++i;
    }
    ASSERT_GE(lastTileOver, 0) << "the full column reaches its arrow";
    ASSERT_GE(arrowAt, 0) << "the arrow is drawn";
    EXPECT_GT(arrowAt, lastTileOver) << "the column's pieces are drawn over its arrow";
}

} // namespace
