#include "shell/PlaceholderScreen.h"

#include "fx/FxGlobals.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

void PlaceholderScreen::enter(void*)
{
    leaving = false;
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
