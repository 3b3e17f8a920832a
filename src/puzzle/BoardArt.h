#pragma once
// The pictures, rectangles, texts and trees of the loaded UI file that the
// board draws with, addressed through the names uic writes from the layout, so
// the code and the layout cannot drift. Every lookup answers null when the
// resource set or the entry is missing (headless tests, a short layout).
#include "ui/UINames.h"
#include "puzzle/PuzzleReset.h"

class QMSprite;
class UIwidget;
struct UIrect;
class UIfont;

namespace boardart {

enum Image : int {
    Coin = uires::img::IMG_COIN,
    Tube = uires::img::IMG_TUBE,
    TubeBands = uires::img::IMG_TUBE_BAND,
    PowerupCursors = uires::img::IMG_POWERUP_CURSORS,
    RainbowStripe = uires::img::IMG_RAINBOW,
    TileAtlas = uires::img::IMG_TILES_FIREWORK,
    ExplosionFlash = uires::img::IMG_EXPLOSION_FLASH,
    OverlayGlow = uires::img::IMG_GLOW_WHOLE,
};

enum Rect : int {
    TubeBody = uires::rect::RECT_TUBE,
    TubeCap = uires::rect::RECT_TUBE_FRONT,
    BandTop = uires::rect::RECT_BAND_UPPER,
    BandBottom = uires::rect::RECT_BAND_LOWER,
    CursorRainbow = uires::rect::RECT_CURSOR_RAINBOW,
    CursorRemove = uires::rect::RECT_CURSOR_REMOVE,
    LinkLeft = uires::rect::RECT_CONNECTOR_DOWN_LEFT,
    LinkRight = uires::rect::RECT_CONNECTOR_DOWN_RIGHT,
    LinkJoinLeft = uires::rect::RECT_CONNECTOR_LEFT,
    LinkJoinRight = uires::rect::RECT_CONNECTOR_RIGHT,
    LinkBridge = uires::rect::RECT_CONNECTOR_BRIDGE,
    LinkBreak = uires::rect::RECT_CONNECTOR_BREAK,
    CoinBox = uires::rect::RECT_COIN_BOX,
};

QMSprite* image(int index);
// The running level's own picture of the board's base, by its game, for the
// games' own board draws: Tube (the feeders under the columns) or TubeBands
// (the strips the stacks stand on). A game registers its own pictures by
// game kind (registerBaseImages, from its board registration); the others,
// and a game whose picture the layout lacks, get the layout's launch rack.
// All share the rack's rectangles. The shared board's own draws (the deck
// and the plain feeder) always use the rack, images 26 and 27.
QMSprite* baseImage(Image which);
bool registerBaseImages(int gameKind, int tubeImage, int bandsImage);
const UIrect* rect(int index);
const char16_t* text(int index);
UIfont* font(int index);
UIwidget* tree(int index);
UIwidget* widget(int tree, int id);
// Writes `value` with thousands separators into text widget `id` of `tree`;
// nothing when the layout lacks it.
void setNumber(int tree, int id, int value);

} // namespace boardart

// The overlay widget of a special tile (by widget id), or null.
UIwidget* findOverlayWidget(int id);
// Drops the kept lookups (the resource set is gone).
void forgetOverlayWidgets();
