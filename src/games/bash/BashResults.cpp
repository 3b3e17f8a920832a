/*
 * Turns the counters of a popping-stacks level into the numbers on its results panel, and hooks
 * the minigame into the shared widgets. When the panel begins it copies the counters out of
 * BashGame::run() and derives points, bonus, stars and row values from that copy; its updates then
 * step the rows and rewrite their texts. The registration has to run before such a panel is
 * needed, because it supplies the factory that creates StatsPanelBashW.
 */
#include "games/bash/BashResults.h"

#include <algorithm>

#include "fx/FxHooks.h"
#include "games/bash/BashGame.h"
#include "games/bash/CurrTargetW.h"
#include "games/tiki/TikiResults.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

using namespace uires;
using namespace panelparts;

BashResults currentBashResults()
{
    const BashRun& run = BashGame::run();
    BashResults r;
    r.coinsCollected = run.coinsCollected;
    r.targetsHit = run.targetsHit;
    r.clocksHit = run.clocksHit;
    r.misses = run.misses;
    r.missedTargets = run.missedTargets;
    return r;
}

StatsPanelBashW::StatsPanelBashW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_POPPING_ROW_0, wid::W_POPPING_ROW_1, wid::W_POPPING_ROW_2, wid::W_POPPING_ROW_3,
                            wid::W_POPPING_ROW_4};
    // The index pairs each widget with the value at the same place in targets in begin, so both
    // lists must keep one order. Without a placeholder the rows hold null widgets.
    for (int i = 0; i < kRows; ++i)
        rows[i].widget = placeholder ? placeholder->findById(ids[i]) : nullptr;
}

void StatsPanelBashW::begin(bool wonLevel)
{
    const BashResults r = currentBashResults();
    setTexts(str::STR_PANEL_TITLE_POPPING, str::STR_LABEL_POPPING_POINTS, str::STR_LABEL_POPPING_BONUS,
             str::STR_LABEL_TOTAL);
    const int m = multiplier();
    points = static_cast<float>(m * r.coinsCollected);
    // Clocks hit are not counted as tries, so they neither raise nor lower the bonus.
    const int tries = r.missedTargets + r.misses + r.targetsHit;
    // The hit percentage times the multiplier, cut to a whole number. With 15 hits, 3 misses, 2
    // missed targets and a multiplier of 2, tries is 20 and the bonus 15 / 20 * 100 * 2 = 150. A
    // level without tries gives 0 instead of a division by zero.
    bonus = tries > 0 ? static_cast<float>(static_cast<int>(static_cast<float>(r.targetsHit) /
                                                            static_cast<float>(tries) * 100 * static_cast<float>(m)))
                      : 0.0f;
    starsEarned = stars::fromBonus(bonus);
    const int targets[kRows] = {0, r.targetsHit, r.clocksHit, r.coinsCollected, r.misses};
    // The start values are staggered by a quarter per row, from -2.0 for row 0 to -3.0 for row 4.
    for (int i = 0; i < kRows; ++i)
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), static_cast<float>(targets[i]));
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelBashW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (PanelRow& row : rows) {
        const bool counting = row.step(dt);
        if (counting)
            formatInt(text, 32, "x%d", static_cast<int>(row.shown));
        // A row that is not counting shows an empty text, not "x0". The cast above drops
        // fractions, so a shown value of 6.9 reads "x6".
        setText(lastChild(row.widget), counting ? text : u"");
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

void registerBashResults()
{
    // The popping stacks play in the tiki set: its title.
    MapLogoW::setLook(BoardMode::kBash, &kTikiMapLogo);
    LevelButtonW::setLook(BoardMode::kBash, &kTikiLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {
        {tree::TREE_HELP_POPPING_1}, {tree::TREE_HELP_POPPING_2}, {tree::TREE_HELP_POPPING_3}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_POPPING, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_POPPING, {img::IMG_SIGNS_A, rect::RECT_SIGN_POPPING, false, true});
    registerBashWidgets();
    ResultsPanel panel;
    panel.boardMode = BoardMode::kBash;
    panel.panelTree = tree::TREE_PANEL_POPPING;
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelBashW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_POPPING;
    panel.enduranceBonusLine = true;
    panel.minigameTitle = true;
    panel.signImage = img::IMG_SIGNS_A;
    panel.signRect = rect::RECT_SIGN_POPPING;
    registerResultsPanel(panel);
    // In its levels a coin counts one in the coins collected, whatever its value.
    setCoinPayment(BoardMode::kBash, [](float, int) { BashGame::run().coinsCollected += 1; });
}
