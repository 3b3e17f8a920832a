/*
 * Stands in for a screen by hanging up to three layout trees, picked by the screen's index, under
 * the main UI root and then drawing that root.
 */
#include "shell/PlaceholderScreen.h"

#include "fx/FxGlobals.h"
#include "shell/ShellGlobals.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

// What each screen shows first of the layout, until the screen exists.
struct ScreenTrees {
    int trees[3];
};
// Rows stand in the order of the screen indices, since enter() looks them up by index; -1 fills
// the places a screen has no tree for.
constexpr ScreenTrees kScreenTrees[ScreenCount] = {
    {{uires::tree::TREE_FRONT_PROMPT, -1, -1}},
    {{uires::tree::TREE_MAP, -1, -1}},
    {{uires::tree::TREE_PROFILE_PHOTOS, uires::tree::TREE_PROFILE_NAME, uires::tree::TREE_PROFILE_ACCEPT}},
    {{uires::tree::TREE_HUD_LEVEL, -1, -1}},
    {{uires::tree::TREE_VOLCANO, -1, -1}},
};

} // namespace

void PlaceholderScreen::enter(void*)
{
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    if (!uiResources || !uiMainRoot || index < 0 || index >= ScreenCount)
        return;
    // A tree that already has a parent stays where it hangs, so entering again adds nothing twice.
    for (int t : kScreenTrees[index].trees)
        if (UIwidget* tree = uiResources->widgetTrees.get(t); tree && !tree->parent)
            uiMainRoot->addChild(tree);
}

void PlaceholderScreen::draw(QMGraphics* g)
{
    if (uiMainRoot)
        uiMainRoot->draw(g);
}

ShapeSet* PlaceholderScreen::fadeOutShape() { return circleShape; }

ShapeSet* PlaceholderScreen::fadeInShape() { return circleShape; }
