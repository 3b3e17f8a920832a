/*
 * Gives the tiki game its places in the shared screens: the map title and level buttons, help
 * pages, volcano door sign, completion bar, results panel and coin payment. registerTikiResults()
 * hands these over as data and small callbacks, and the callbacks build the widgets when the
 * shared code calls them. The results panel made that way fills its rows from the tile pictures
 * and the level's parameters when begin() runs, and tikiPanel() finds it again by board mode.
 */
#include "games/tiki/TikiResults.h"

#include "fx/FxHooks.h"
#include "games/tiki/TikiCompleteW.h"
#include "games/tiki/TikiWidgets.h"
#include "puzzle/Hud.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "widgets/Installer.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

// Registration passes the address of this look and of the next one, so both live at namespace
// scope for the whole run.
const MapLogoW::Look kTikiMapLogo{
    uires::img::IMG_MAP_LOGO_TIKI, uires::rect::RECT_MAP_LOGO_TIKI, uires::str::STR_SET_TIKI, 1.2f, true, 0x3A2414};

const LevelButtonW::Look kTikiLevelButtons{
    .challengeCoin = uires::img::IMG_COIN_TIKI,
    .pieceFlag = FrameFlag::kSpotlight,
    .pieceSheet = uires::img::IMG_TILES_TIKI,
    .pieceRect = uires::rect::RECT_TIKI_ORNAMENT,
    .pieceShine = uires::rect::RECT_TIKI_ORNAMENT_GLOW,
    .iconAlone = true,
};

using namespace uires;
using namespace panelparts;

namespace {
// begin() pairs row i with the kind kMonkeyTiki + i, so the ids have to stand in the order of the
// kinds.
constexpr int kTikiRowIds[11] = {wid::W_TIKI_ROW_0, wid::W_TIKI_ROW_1, wid::W_TIKI_ROW_2, wid::W_TIKI_ROW_3,
                                 wid::W_TIKI_ROW_4, wid::W_TIKI_ROW_5, wid::W_TIKI_ROW_6, wid::W_TIKI_ROW_7,
                                 wid::W_TIKI_ROW_8, wid::W_TIKI_ROW_9, wid::W_TIKI_ROW_10};
} // namespace

StatsPanelTikiW::StatsPanelTikiW(UIwidget* placeholder) : StatsPanelKindsW(placeholder, kTikiRowIds, 11, false) {}

void StatsPanelTikiW::begin(bool wonLevel)
{
    setTexts(str::STR_PANEL_TITLE_TIKI, str::STR_LABEL_POINTS, str::STR_LABEL_BONUS_EXTRA, str::STR_LABEL_TOTAL);
    // Without a HUD score the target counts as 0.
    tallyByTargets(wonLevel, hudScore ? hudScore->target() : 0.0f);
    const GameParams* params = levelParams();
    // A kind takes part when its tile picture has copies; with no picture it stays out and its
    // count is 0. The bomb and volcano kinds go by the level's parameters instead, and stay out
    // when there are none.
    for (int i = 0; i < count; ++i) {
        const int kind = TileKind::kMonkeyTiki + i;
        const TilePicture* pic = findTilePicture(kind);
        bool part = pic && pic->copies > 0;
        if (kind == TileKind::kBombTiki)
            part = params && params->bombTiles;
        else if (kind == TileKind::kVolcanoTiki)
            part = params && params->volcanoTikis;
        rows[i].takesPart = part;
        // The first value staggers the rows by a quarter each: -2 for row 0, -3 for row 4, -4.5
        // for row 10.
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), pic ? static_cast<float>(pic->completedCount) : 0.0f);
    }
    clearCounts();
    StatsPaneMainW::begin(wonLevel);
}

void registerTikiResults()
{
    MapLogoW::setLook(BoardMode::kTiki, &kTikiMapLogo);
    LevelButtonW::setLook(BoardMode::kTiki, &kTikiLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {{tree::TREE_HELP_TIKI_1},
                                                {tree::TREE_HELP_TIKI_2},
                                                {tree::TREE_HELP_TIKI_3},
                                                {tree::TREE_HELP_TIKI_4},
                                                {tree::TREE_HELP_TIKI_5}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_TIKI, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_TIKI, {img::IMG_SIGNS_A, rect::RECT_SIGN_TIKI, true, false});
    // The completion bar on the backdrop; the tower frame is dimmed once the
    // bar is on it.
    GameWidget bar;
    bar.tree = tree::TREE_TIKI_BACKDROP;
    bar.id = wid::W_TIKI_COMPLETE;
    bar.row = 42;
    bar.make = [](UIwidget* p, int) -> UIwidget* {
        tikiCompleteMeter = new TikiCompleteW(p);
        // Only the top byte, the alpha, changes, to 0x40 or about a quarter: 0xFFFFFFFF becomes
        // 0x40FFFFFF. A missing frame is passed over.
        if (auto* frame =
                dynamic_cast<UIwidgetI*>(uiResources->findWidget(tree::TREE_TIKI_TOWER, wid::W_TIKI_TOWER_FRAME)))
            frame->colour = (frame->colour & 0xFFFFFFu) | 0x40000000u;
        return tikiCompleteMeter;
    };
    bar.kept = true;
    // Clears the global that make() set, so nobody follows it to a bar that is gone.
    bar.forget = [] { tikiCompleteMeter = nullptr; };
    // Null means the layout fits; otherwise the answer names what is missing.
    bar.check = [](UIwidget*, int) -> const char* {
        return asImage(uiResources->findWidget(tree::TREE_TIKI_TOWER, wid::W_TIKI_TOWER_FRAME))
                   ? nullptr
                   : "the tower frame's picture";
    };
    registerGameWidget(bar);
    registerTikiWidgets();
    ResultsPanel panel;
    panel.boardMode = BoardMode::kTiki;
    panel.panelTree = tree::TREE_PANEL_TIKI;
    // tikiPanel() casts the registered panel to StatsPanelTikiW without a check, so this must go
    // on making that type.
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelTikiW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_TIKI;
    panel.runResult = 1;
    panel.breatherMarker = wid::W_BREATHER_TIKI;
    panel.runIcon = 1;
    panel.signImage = img::IMG_SIGNS_A;
    panel.signRect = rect::RECT_SIGN_TIKI;
    registerResultsPanel(panel);
    // In its levels a coin pays its value into the controller's score (the
    // controller multiplies).
    setCoinPayment(BoardMode::kTiki, [](float value, int) { fxHooks().addScore(static_cast<int>(value)); });
}

StatsPanelTikiW* tikiPanel()
{
    const ResultsPanel* r = resultsPanelFor(BoardMode::kTiki);
    return r ? static_cast<StatsPanelTikiW*>(r->panel) : nullptr;
}
