#pragma once
// The loaded layout's entries by their index, checked at the call: with no
// layout loaded, or one that lacks the entry, the answer says so instead of
// failing. Every layer above the UI finds its trees, widgets and texts here.
#include "ui/UIResourceSet.h"

// Tree `index`, or null.
inline UIwidget* uiTree(int index) { return uiResources ? uiResources->widgetTrees.get(index) : nullptr; }

// The widget with id `id` in any tree, or null.
inline UIwidget* uiWidget(int id) { return uiResources ? uiResources->widgetTrees.findWidget(id) : nullptr; }

// Text `index`, or null: for callers that keep what they have when the
// layout has no such text.
inline const char16_t* uiText(int index) { return uiResources ? uiResources->strings.get(index) : nullptr; }

// Text `index`, or an empty text: for callers that show it as it is.
inline const char16_t* uiTextOrEmpty(int index)
{
    const char16_t* s = uiText(index);
    return s ? s : u"";
}
