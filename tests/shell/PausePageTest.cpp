// The level's pause page on the real Game with the sample data: while it
// shows, no button of the board, the game's own root or the HUD takes a
// click, in a level of each game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowRun.h"
#include "engine/QMInput.h"
#include "platform/Events.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

// One test runs the same round for six level kinds: find a level in the profile, enter it, wait
// out what opens with it, pause with Escape, then compare checksums taken before and after a sweep
// of clicks. The fixture adds a key press to what FlowRun supplies. The rounds share one game
// session, so each must resume and quit to leave the level screen before the next one switches to
// it. A failed ASSERT ends the whole test, while a failed EXPECT lets the sweep go on and report
// further buttons.
class PausePage : public FlowRun {
protected:
    // A frame runs after each message, so down and up never fall in the same frame and a repeated
    // press arrives as a new key down.
    void press(Key key)
    {
        input->state().onKeyMessage(KeyMessage::KeyDown, key);
        frame();
        input->state().onKeyMessage(KeyMessage::KeyUp, key);
        frame();
    }
};

TEST_F(PausePage, WhileItShowsNoButtonOfTheBoardOrTheHudTakesAClick)
{
    load();
    ASSERT_TRUE(selectProfile(u"Pause"));
    PelnoraProfile* profile = currentProfile();
    ASSERT_NE(profile, nullptr);
    drawEvery = 0;
    const struct {
        int kind;
        const char* game;
    } games[] = {{0, "firework"},
                 {1, "stall"},
                 {2, "tiki"},
                 {0xA000000, "fuse"},
                 {0x8000000, "memory pairs"},
                 {0x9000000, "popping stacks"}};
    UIwidget* holder = uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER);
    // Gives null when the holder has no parent, even if it still contains something clickable.
    auto popupClose = [holder] { return holder && holder->parent ? findClickableIn(holder) : nullptr; };
    int tried = 0;
    int clickedInAll = 0;
    for (const auto& g : games) {
        int setIndex = 0;
        LevelDef* level = levelOfKind(*profile, g.kind, setIndex);
        // A kind without a level is passed over here, but the count after the loop then fails:
        // five found gives 5, not 6.
        if (!level)
            continue;
        ++tried;
        currentLevelSet = &profile->set(setIndex);
        switchSubGame(ScreenLevel, level, true);
        ASSERT_TRUE(framesUntil([] { return onScreen(ScreenLevel); }, 600)) << g.game;
        auto* screen = dynamic_cast<PLGame*>(ScreenState::currentScreen);
        ASSERT_NE(screen, nullptr);
        // The level's introduction closed, its countdown over.
        for (int n = 0; n < 1200 && (LevelState::countdown > 0 || popupClose()); ++n) {
            // Looked up afresh on every pass, so popups that follow one another are closed in
            // turn.
            if (UIwidget* close = popupClose()) {
                frames(30);
                tryClickWidget(close);
            }
            frame();
        }
        frames(30);
        // Stops once the flag is set, so no further Escape reaches the open page. Each try takes
        // 12 frames, two of them in press().
        for (int n = 0; n < 20 && !screen->pauseShown; ++n) {
            press(Key::Escape);
            frames(10);
        }
        ASSERT_TRUE(screen->pauseShown) << g.game;
        frames(60);

        // Nothing moves while the page shows; the clicks below keep it so.
        const int cursorX = uiInput->cursorX, cursorY = uiInput->cursorY;
        const uint32_t before = checksum();
        // Idle frames must leave the checksum alone, or a later difference could not be blamed on
        // the clicks.
        frames(30);
        ASSERT_EQ(checksum(), before) << g.game << ": the paused level moves";

        std::vector<UIwidget*> boxes;
        ASSERT_TRUE(screen->modalBoxes(boxes)) << g.game;
        ASSERT_EQ(boxes[0], uiResources->widgetTrees.get(uires::tree::TREE_OPTIONS))
            << g.game << ": the pause page holds the clicks";
        // Every button behind the page, under it as well as beside it.
        int clicked = 0;
        for (auto [w, at] : buttonsBehind(boxes)) {
            const int id = w->clickId;
            // Cleared first, so a positive value afterwards cannot be left over from before this
            // click.
            w->flashTimer = 0;
            click(at.x, at.y);
            ++clicked;
            EXPECT_EQ(w->clickId, id) << g.game << ": the button under the pause page at " << at.x << "," << at.y
                                      << " took a click";
            EXPECT_LE(w->flashTimer, 0) << g.game << ": the button at " << at.x << "," << at.y << " took a click";
            EXPECT_EQ(LevelState::armedPowerup, nullptr) << g.game << ": a power armed at " << at.x << "," << at.y;
            ASSERT_TRUE(screen->pauseShown) << g.game << ": the click at " << at.x << "," << at.y << " left the pause";
        }
        clickedInAll += clicked;
        // The board itself, beside the page.
        for (int x : {40, 760})
            for (int y : {150, 300, 450}) {
                click(x, y);
                drag(x, y, x, y - 40);
            }
        // The clicks moved the cursor; putting it back keeps its position from causing a checksum
        // difference.
        moveTo(cursorX, cursorY);
        EXPECT_EQ(checksum(), before) << g.game << ": " << clicked << " buttons and the board clicked";

        ASSERT_TRUE(clickId(uires::evl::EVL_RESUME)) << g.game;
        frames(30);
        EXPECT_FALSE(screen->pauseShown) << g.game;
        screen->onEvent(uires::evl::EVL_QUIT_LEVEL);
        ASSERT_TRUE(framesUntil([] { return !onScreen(ScreenLevel); }, 600)) << g.game;
        frames(30);
    }
    EXPECT_EQ(tried, 6) << "a campaign level of each game";
    // Summed over the games, so one level may have no button behind the page, but a sweep that
    // clicked none anywhere fails.
    EXPECT_GT(clickedInAll, 0) << "buttons under the pause page";
}

} // namespace
