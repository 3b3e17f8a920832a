#pragma once
// A swinging sign on a placeholder of its own (highlight, sign, caption,
// pivot, marker), for the screens that set the signs' attention and swing.
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/PivotButtonW.h"

struct OwnSign {
    UIwidget placeholder{UIrect{0, 0, 160, 56}};
    PivotButtonW* sign;
    OwnSign()
    {
        placeholder.addChild(new UIwidgetI(UIrect{0, 0, 160, 56}, nullptr, UIrect{}));
        placeholder.addChild(new UIwidgetI(UIrect{0, 0, 160, 56}, nullptr, UIrect{}));
        placeholder.addChild(new UIwidgetT(UIrect{0, 0, 160, 56}, nullptr, u"Go"));
        placeholder.addChild(new UIwidget(UIrect{60, 0, 40, 20}));
        placeholder.addChild(new UIwidget(UIrect{136, -8, 32, 32}));
        sign = new PivotButtonW(&placeholder, -10, 10);
    }
};
