#pragma once
// The boxes that take every click while they show: a question, a popup, a
// page over the screen. A box carries the rule itself (UIwidget::FlagModal,
// the layout's `modal`, or set by the code that makes the box); while one
// shows, a click reaches only the topmost such box and what stacks over it
// (the buttons a page draws over itself), never what lies under it, and the
// pointer lights nothing else (uiSetPointerBoxes).
#include <functional>
#include <vector>

#include "ui/UIwidget.h"

// `trees`: the screen's trees in the order they stack for clicks, bottom
// first. True when a box that takes every click shows among them: `boxes`
// then holds that box (the topmost one) followed by every widget stacked
// over it, bottom first. A box shows when it and every widget up to the main
// root are visible; an empty box (a holder between its contents) shows
// nothing. A box that `leaving` says is on its way out (answered, its
// sequence taking it away) asks nothing more and holds nothing.
bool uiHeldBoxes(const std::vector<UIwidget*>& trees, std::vector<UIwidget*>& boxes,
                 const std::function<bool(const UIwidget*)>& leaving = {});

// Where a press at screen point `at` goes among held `boxes` (bottom first):
// the topmost box with a button there, with `target` that button and `local`
// the point in the box's parent's coordinates; null when no box has one.
// `over` tells whether the point lies on any box at all.
UIwidget* uiHeldBoxAt(const std::vector<UIwidget*>& boxes, UIpoint at, UIpoint& local, UIwidget*& target, bool& over);
