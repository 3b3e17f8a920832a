/*
 * Constructs the record-carrying widget and clones it with its records, base state and children.
 */
#include "ui/UIwidgetAP.h"

UIwidgetAP::UIwidgetAP(const UIrect& rect) : UIwidget(rect) {}

UIwidget* UIwidgetAP::clone() const
{
    UIwidgetAP* copy = new UIwidgetAP(UIrect{x, y, w, h});
    copy->records = records;
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}
