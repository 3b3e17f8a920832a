/*
 * Shows one column of a target picture as a real Stack inside a widget. setTarget rebuilds the
 * stack from the picture's cells, update anchors it to the widget and steps it, and draw paints
 * it; until the first setTarget there is no stack and both do nothing with it.
 */
#include "games/bash/CurrTargetW.h"

#include "puzzle/Stack.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "ui/UINames.h"
#include "widgets/Installer.h"
#include "widgets/WidgetHelpers.h"

CurrTargetW::CurrTargetW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

CurrTargetW::~CurrTargetW() { delete stack; }

void CurrTargetW::setTarget(int kind)
{
    delete stack;
    stack = new Stack;
    TilePicture* picture = findTilePicture(kind);
    if (!picture)
        return;
    // Inserts from the bottom row up, taking the first cell of each row: 3 rows of 2 columns give
    // cells 4, 2, 0. Empty cells are skipped.
    for (int row = picture->rows - 1; row >= 0; --row)
        if (SubImage* cell = picture->cell(row * picture->cols))
            stack->insertTiles(new Tile(cell, true), 0, 0.0001f, false);
}

void CurrTargetW::update(int ms)
{
    UIwidget::update(ms);
    if (!stack)
        return;
    // Set again on each update, so the column follows the widget when it moves.
    stack->baseX = absX + w / 2;
    stack->baseY = absY + h;
    stack->update(widgetdraw::seconds(ms), 0);
}

void CurrTargetW::draw(QMGraphics* g)
{
    if (g && stack)
        stack->draw(g);
}

void registerBashWidgets()
{
    GameWidget target;
    target.tree = uires::tree::TREE_BASH_TARGET;
    target.id = uires::wid::W_BASH_TARGET;
    target.row = 7;
    // The global pointer does not own the widget; forget clears it so that it does not dangle.
    target.make = [](UIwidget* p, int) -> UIwidget* { return bashCurrentTarget = new CurrTargetW(p); };
    target.kept = true;
    target.forget = [] { bashCurrentTarget = nullptr; };
    registerGameWidget(target);
}
