#pragma once
// Builds the game's own widgets into the loaded layout, once, after the load:
// each on its placeholder, the ones other code reaches kept in the slots of
// WidgetSlots.h and puzzle/Hud.h, and the layout's one-off adjustments made.
#include <string>
#include "widgets/WidgetSlots.h"

class QMSprite;
class UIwidget;
class VolcanoDoorW;

// Every placeholder is looked up and checked before anything is built; when
// one is missing or of the wrong kind nothing is built, the answer is false
// and error names the placeholder.
bool installGameWidgets(std::string* error = nullptr);
// Undoes exactly what the install did: takes the slot widgets out of their
// placeholders and deletes them, and empties the slots. Does nothing unless
// an install succeeded, so it is safe after a failed load and when called twice.
void removeGameWidgets();
bool gameWidgetsInstalled();
// A widget a game builds on a placeholder of the layout, registered from the
// game's folder: on widget `id` of tree `tree` (id 0: the tree's root), made
// by `make` with `arg`. A kept widget is deleted by the removal, the others
// stay with their placeholders; either way `forget`, when set, empties the
// game's slot at the removal. The install checks and builds what is
// registered; a widget registered after the install is built at once.
// Registering a placeholder again replaces its entry and builds nothing
// twice. At most kGameWidgets placeholders: past them the answer is false.
// `check`, when set, says what the widget needs of its placeholder beyond
// being there: null when the placeholder serves, else what it lacks; the
// install checks it with the rest of the layout, before anything is built;
// a widget registered after the install on a placeholder that does not
// serve is not built, and the answer is false.
// The install builds its rows in order, 1 to kInstallRows (the shared
// widgets' rows are listed in Installer.cpp): a registered widget is built
// at its `row`, after the shared widgets of that row; the widgets a game
// registers at one row are built by `order`, lowest first, then in the order
// of registration. Two more places take a game's changes to the layout, both
// after the leaves and sparkles of row 35 and before row 36: kRowScaling,
// where children are scaled, then kRowClips, after the shared widgets have
// their clips of their own size. Since widgets may draw from the generator
// as they are made, a widget's row is part of every deal after the install.
// A registration at any other row is refused (false).
inline constexpr int kInstallRows = 48;
inline constexpr int kRowScaling = kInstallRows + 1;
inline constexpr int kRowClips = kInstallRows + 2;
struct GameWidget {
    int tree = 0, id = 0;
    int row = 0;
    int order = 0;
    UIwidget* (*make)(UIwidget* placeholder, int arg) = nullptr;
    int arg = 0;
    bool kept = false;
    void (*forget)() = nullptr;
    const char* (*check)(UIwidget* placeholder, int arg) = nullptr;
};
inline constexpr int kGameWidgets = 128;
bool registerGameWidget(const GameWidget& widget);
// Forgets every registration (the layer's reset), emptying each game's slot
// through its `forget` first.
void forgetGameWidgetRegistrations();

// What a widget marks as under the pointer while the widget trees update (a
// shop's item), emptied before every update: the shell runs
// clearHoverMarks() at the start of each step, and a game registers how its
// mark is emptied with its parts. At most kHoverMarks: past them the answer
// is false; the same function twice is kept once.
inline constexpr int kHoverMarks = 8;
bool registerHoverMark(void (*clear)());
void clearHoverMarks();

// Forgets the widgets made by the last install without touching them (their
// trees are gone, and the widgets with them); the layer's reset uses it.
void forgetGameWidgets();
// A game's door in the volcano, registered from the game's folder with its
// parts: the install builds a door on placeholder `placeholderId` of the
// volcano's door row after the run doors (the volcano's own), the games'
// doors by `order`, lowest first. A door draws from the generator as it is
// built, so that order is part of every deal after the install, and a game's
// place in it is fixed. Registering a placeholder again gives it the new
// order; a run door's placeholder, or one past kGameDoors, is refused. It
// takes effect at the next install; forgetGameWidgetRegistrations forgets it.
inline constexpr int kGameDoors = kVolcanoDoorSlots - 3;
bool registerVolcanoDoor(int placeholderId, int order);
// The installed door on a volcano door placeholder (its resource id), or null.
VolcanoDoorW* volcanoDoorOn(int placeholderId);

// Gives every picture widget in the subtree (the widget first, then depth
// first) that shows `image` the colour.
void tintTexturedImages(UIwidget* root, const QMSprite* image, unsigned colour);
