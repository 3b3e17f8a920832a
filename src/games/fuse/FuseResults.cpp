/*
 * Feeds the fuse game's round results to its panel and hands the game's widgets, help pages, door
 * sign and coin payment to the shared registries. The panel copies the results in begin, and
 * update then counts its shown values up to those copies, so later changes to the run do not reach
 * it. The registered factories fill fusePassButton and fuseLights, through which the rounds' code
 * drives the HUD, and the forget callbacks null them again.
 */
#include "games/fuse/FuseResults.h"

#include <algorithm>

#include "fx/FxHooks.h"
#include "games/firework/RocketResults.h"
#include "games/fuse/FTPassButtonW.h"
#include "games/fuse/FuseLightW.h"
#include "games/fuse/Fusetastic.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/LevelDef.h"
#include "state/TextFormat.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "widgets/Installer.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

using namespace uires;
using namespace panelparts;

FuseResults currentFuseResults()
{
    FuseResults r;
    const FuseRoundResult* rounds = Fusetastic::run().roundResults;
    for (int k = 0; k < Fusetastic::kLights; ++k) {
        // The tile count taken when the round completed stands for its launches.
        r.launches[k] = rounds[k].tiles;
        r.seconds[k] = rounds[k].seconds;
    }
    return r;
}

StatsPanelFuseW::StatsPanelFuseW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_FUSE_ROW_0, wid::W_FUSE_ROW_1, wid::W_FUSE_ROW_2, wid::W_FUSE_ROW_3,
                            wid::W_FUSE_ROW_4};
    // Without the group or one of its rows the pointer stays null, and update skips that row.
    UIwidget* group = placeholder ? placeholder->findById(wid::W_FUSE_ROWS) : nullptr;
    for (int i = 0; i < kRows; ++i)
        rows[i] = group ? group->findById(ids[i]) : nullptr;
}

void StatsPanelFuseW::begin(bool wonLevel)
{
    const FuseResults r = currentFuseResults();
    setTexts(str::STR_PANEL_TITLE_FUSE, str::STR_LABEL_FUSE_POINTS, str::STR_LABEL_BONUS, str::STR_LABEL_TOTAL);
    points = static_cast<float>(LevelState::powerupPoints);
    const float limit = LevelState::level ? LevelState::level->timeLimit : 0;
    // The full share is reached with half the time limit left. With a limit of 120 and 30 left it
    // is 30 / 60 = 0.5, which at a multiplier of 2 makes a bonus of 100. Without a level or a
    // limit the share is 0, which also avoids dividing by zero.
    const float share = limit > 0 ? std::clamp(LevelState::timeLeft / (0.5f * limit), 0.0f, 1.0f) : 0.0f;
    bonus = static_cast<float>(static_cast<int>(static_cast<float>(multiplier()) * 100 * share));
    starsEarned = stars::fromBonus(bonus);
    for (int i = 0; i < kRows; ++i) {
        // A negative timer is a delay: row 0 appears after 2 seconds, row 1 after 2.5 and row 4
        // after 4. Setting the timers and shown values here restarts the whole show when the panel
        // is used again.
        timers[i] = -2.0f - 0.5f * static_cast<float>(i);
        launches[i] = r.launches[i];
        seconds[i] = r.seconds[i];
        shownLaunches[i] = shownSeconds[i] = 0;
        hide(rows[i]);
    }
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelFuseW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int k = 0; k < kRows; ++k) {
        UIwidget* row = rows[k];
        // The timer stops at 1, so the alpha stays within its range.
        timers[k] = std::min(timers[k] + dt, 1.0f);
        if (!row)
            continue;
        row->setVisible(timers[k] > 0);
        // The row fades in over the second after its timer passes 0, reaching 256 at timer 1.
        row->alpha = static_cast<int>(std::clamp(timers[k], 0.0f, 1.0f) * 256);
        // The counts stay at 0 until their row is visible, so the player sees them run from the
        // start.
        if (timers[k] <= 0)
            continue;
        UIwidget* first = childAt(row, 1);
        formatInt(text, 32, "%d", k + 1);
        setText(childAt(first, 2), text);
        UIwidget* icon = childAt(first, 1);
        UIwidget* countText = childAt(childAt(row, 2), 2);
        UIwidget* timeText = childAt(childAt(row, 3), 1);
        // Launches alone decide: a round that took time but has no launches shows dashes for its
        // time as well.
        if (launches[k] > 0) {
            // The step grows with the target, so big and small counts both finish in half a
            // second: 10 launches count at 20 a second. The min stops the last step from
            // overshooting.
            shownLaunches[k] =
                std::min(shownLaunches[k] + dt * 2 * static_cast<float>(launches[k]), static_cast<float>(launches[k]));
            shownSeconds[k] = std::min(shownSeconds[k] + dt * 2 * seconds[k], seconds[k]);
            formatInt(text, 32, "x%d", static_cast<int>(shownLaunches[k]));
            setText(countText, text);
            formatMinSec(text, 32, static_cast<int>(shownSeconds[k]));
            setText(timeText, text);
            if (icon)
                icon->setVisible(true);
        } else {
            // The one panel serves every fuse level: without this, a round
            // that had launches in an earlier level would leave its icon
            // beside this level's dashes.
            setText(countText, u"---");
            setText(timeText, u"---");
            hide(icon);
        }
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

void registerFuseResults()
{
    // The fuse rounds play in the firework set: its title.
    MapLogoW::setLook(BoardMode::kFuse, &kFireworkMapLogo);
    LevelButtonW::setLook(BoardMode::kFuse, &kFireworkLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {{tree::TREE_HELP_FUSE_1}, {tree::TREE_HELP_FUSE_2}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_FUSE, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_FUSE, {img::IMG_SIGNS_B, rect::RECT_SIGN_FUSE, false, false});
    // The pass button on its HUD.
    GameWidget pass;
    pass.tree = tree::TREE_FUSE_HUD;
    pass.id = wid::W_FUSE_PASS;
    pass.row = 37;
    pass.make = [](UIwidget* p, int) -> UIwidget* {
        return fusePassButton = new FTPassButtonW(p, kButtonMinScale, kButtonMaxScale);
    };
    pass.forget = [] { fusePassButton = nullptr; };
    registerGameWidget(pass);
    ResultsPanel panel;
    panel.boardMode = BoardMode::kFuse;
    panel.panelTree = tree::TREE_PANEL_FUSE;
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelFuseW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_FUSE;
    panel.minigameTitle = true;
    panel.signImage = img::IMG_SIGNS_B;
    panel.signRect = rect::RECT_SIGN_FUSE;
    registerResultsPanel(panel);
    // The lights on the HUD, one per round.
    const int lightIds[5] = {wid::W_FUSE_LIGHT_0, wid::W_FUSE_LIGHT_1, wid::W_FUSE_LIGHT_2, wid::W_FUSE_LIGHT_3,
                             wid::W_FUSE_LIGHT_4};
    for (int i = 0; i < 5; ++i) {
        GameWidget light;
        light.tree = tree::TREE_FUSE_HUD;
        light.id = lightIds[i];
        light.row = 46;
        // The lambda captures nothing; the round reaches it as the second argument, set through
        // light.arg below.
        light.make = [](UIwidget* p, int round) -> UIwidget* { return fuseLights[round] = new FTLightW(p, round); };
        light.arg = i;
        // Each light's callback clears the whole array, so forgetting one light drops all five
        // pointers, and repeating it changes nothing.
        light.forget = [] {
            for (FTLightW*& l : fuseLights)
                l = nullptr;
        };
        registerGameWidget(light);
    }
    // In its levels a coin pays its value times the multiplier in power-up points.
    setCoinPayment(BoardMode::kFuse, [](float value, int multiplier) {
        // The cast drops the fraction after multiplying: a value of 2.5 at a multiplier of 3 pays
        // 7.
        fxHooks().addPowerupPoints(static_cast<int>(value * static_cast<float>(multiplier)));
    });
}

StatsPanelFuseW* fusePanel()
{
    const ResultsPanel* r = resultsPanelFor(BoardMode::kFuse);
    // The downcast relies on the factory registered above for this board mode, which makes a
    // StatsPanelFuseW; a null panel stays null through it.
    return r ? static_cast<StatsPanelFuseW*>(r->panel) : nullptr;
}
