#include "shell/PlaceholderScreen.h"

#include "fx/FxGlobals.h"
#include "shell/ShellGlobals.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

void PlaceholderScreen::enter(void*)
{
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    if (!uiResources || !uiMainRoot)
        return;
    for (int i = 0; i < uiResources->widgetTrees.count; ++i) {
        UIwidget* tree = uiResources->widgetTrees.get(i);
        if (tree && tree->firstChild && !tree->parent) {
            uiMainRoot->addChild(tree);
            return;
        }
    }
}

void PlaceholderScreen::draw(QMGraphics* g)
{
    if (uiMainRoot)
        uiMainRoot->draw(g);
}

ShapeSet* PlaceholderScreen::fadeOutShape()
{
    return circleShape;
}

ShapeSet* PlaceholderScreen::fadeInShape()
{
    return circleShape;
}
