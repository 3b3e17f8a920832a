/*
 * Sets the strip up in its placeholder's rectangle and hands its drawing to a pop manager that it
 * alone owns.
 */
#include "games/stall/OrderW.h"

#include "puzzle/Pop.h"
#include "widgets/WidgetHelpers.h"

OrderW::OrderW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder)), popMgr(new ExpandingPopMgr)
{
    appendTo(placeholder, this);
}

// Defined here, where ExpandingPopMgr is a complete type, because the unique_ptr has to delete it.
OrderW::~OrderW() = default;

void OrderW::update(int ms) { UIwidget::update(ms); }

void OrderW::draw(QMGraphics* g)
{
    if (g)
        popMgr->drawFront(g);
}
