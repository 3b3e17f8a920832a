#pragma once
// Where a title may sit on a panel picture. A title shrinks to fit its box,
// so the box is where its letters may reach: it must lie inside its panel's
// cream, clear of the frame drawn round it, with room to spare (the panel
// pictures all have a 14 px rim on top and left, 18 right and 20 below,
// where the shadow is).
#include <gtest/gtest.h>

#include "render/QMFont.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"

// The widget's place on the screen, from its own and its parents' offsets.
inline void screenOrigin(const UIwidget* w, float& x, float& y)
{
    x = y = 0;
    for (; w; w = w->parent) {
        x += w->x;
        y += w->y;
    }
}

// Checks that `title` shrinks its text to its box and that the box keeps
// inside `panel`'s cream, `room` px clear of the side rims.
inline void expectTitleInsidePanel(const UIwidget* panel, const UIwidget* title, float room = 6)
{
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(title, nullptr);
    const auto* label = dynamic_cast<const UIwidgetT*>(title);
    ASSERT_NE(label, nullptr) << "the title is a label";
    EXPECT_NE(label->textFlags & UITEXT_SCALED, 0u) << "a long title shrinks to its box";
    float px, py, tx, ty;
    screenOrigin(panel, px, py);
    screenOrigin(title, tx, ty);
    EXPECT_GE(tx, px + 14 + room);
    EXPECT_GE(ty, py + 14);
    EXPECT_LE(tx + title->w, px + panel->w - 18 - room);
    EXPECT_LE(ty + title->h, py + panel->h - 20);
}
