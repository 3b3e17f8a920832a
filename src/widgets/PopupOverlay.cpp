#include "widgets/PopupOverlay.h"

#include "state/GameState.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

namespace {

UIwidgetS* overlay()
{
    return uiResources ? asScaling(uiResources->widgetTrees.get(uires::tree::TREE_POPUP_HOLDER)) : nullptr;
}

// Lays the current contents out at full size again, so each child gets its
// own rectangles back before it leaves, then empties the overlay.
void emptyOverlay(UIwidgetS* s)
{
    s->scale = 1.0f;
    s->update(0);
    s->snapshotTaken = false;
    while (s->firstChild)
        s->removeChild(s->firstChild);
}

// Centres the tree in the overlay and puts it first; a tree that hangs
// elsewhere is centred but stays where it is. True when it came in.
bool insertCentred(UIwidgetS* s, UIwidget* tree)
{
    tree->x = (s->w - tree->w) * 0.5f;
    tree->y = (s->h - tree->h) * 0.5f;
    return s->addChildFront(tree);
}

void shrink(UIwidgetS* s)
{
    s->scale = 0.0f;
    s->update(0);
}

void setVisible(UIwidget* w, bool on)
{
    if (w)
        w->setVisible(on);
}

void setText(int id, int string)
{
    if (UIwidgetT* t = asText(uiResources->widgetTrees.findWidget(id)))
        t->setTextRaw(uiResources->strings.get(string), true);
}

struct VariantTexts {
    int heading, body, picture;
};

VariantTexts textsFor(int variant)
{
    switch (variant) {
    case 1: return {uires::str::STR_POPUP1_HEADING, uires::str::STR_POPUP1_BODY, uires::rect::RECT_INTRO_ORNAMENT_1};
    case 2: return {uires::str::STR_POPUP2_HEADING, uires::str::STR_POPUP2_BODY, uires::rect::RECT_INTRO_ORNAMENT_2};
    case 3: return {uires::str::STR_POPUP3_HEADING, uires::str::STR_POPUP3_BODY, uires::rect::RECT_INTRO_ORNAMENT_3};
    default: return {variant, variant, variant};
    }
}

} // namespace

void showPopup(int treeIndex)
{
    UIwidgetS* s = overlay();
    if (!s)
        return;
    UIwidget* tree = treeIndex >= 0 ? uiResources->widgetTrees.findWidget(treeIndex) : nullptr;
    emptyOverlay(s);
    // The new contents are laid out once at full size, so a scaling button
    // inside keeps its own size when the overlay grows from nothing.
    if (tree && insertCentred(s, tree)) {
        s->update(0);
        s->snapshotTaken = false;
    }
    shrink(s);
    popupShown = treeIndex >= 0 ? 1 : 0;
}

void placeInPopupHolder(int treeIndex)
{
    UIwidgetS* s = overlay();
    UIwidget* tree = s && treeIndex >= 0 ? uiResources->widgetTrees.findWidget(treeIndex) : nullptr;
    if (!tree)
        return;
    emptyOverlay(s);
    if (tree->parent)
        tree->parent->removeChild(tree);
    // Laid out at full size before the sequence scales the overlay, so a
    // scaling button inside keeps its own size and is drawn where it takes
    // its clicks.
    insertCentred(s, tree);
    s->update(0);
    s->snapshotTaken = false;
}

void showGamePopup(int variant)
{
    UIwidgetS* s = overlay();
    UIwidget* tree = uiResources ? uiResources->widgetTrees.get(uires::tree::TREE_GAME_POPUP) : nullptr;
    if (!s || !tree)
        return;
    emptyOverlay(s);
    insertCentred(s, tree);
    s->update(0);
    s->snapshotTaken = false;

    // Which campaign's pieces the introduction shows.
    const int kind = currentLevelSet ? currentLevelSet->kind : 0;
    const bool stall = kind == 1, tiki = kind == 2;
    UIResourceSet& ui = *uiResources;
    setVisible(ui.findWidget(uires::tree::TREE_GAME_POPUP, uires::wid::W_POPUP_TIKI_ONLY), tiki);
    setVisible(ui.findWidget(uires::tree::TREE_GAME_POPUP, uires::wid::W_POPUP_FIREWORK_ONLY), !stall && !tiki);
    setVisible(ui.widgetTrees.findWidget(uires::wid::W_POPUP_BODY), stall || tiki);
    setVisible(ui.widgetTrees.findWidget(uires::wid::W_POPUP_BODY_FIREWORK), !stall && !tiki);
    s->update(0);

    const VariantTexts t = textsFor(variant);
    setText(uires::wid::W_POPUP_HEADING, t.heading);
    setText(uires::wid::W_POPUP_BODY, t.body);
    setText(uires::wid::W_POPUP_BODY_FIREWORK, t.body);
    if (UIwidgetI* picture = asImage(ui.widgetTrees.findWidget(uires::wid::W_POPUP_PICTURE)))
        if (const UIrect* r = ui.rects.get(t.picture))
            picture->sourceRect = *r;
    shrink(s);
    popupShown = 1;
}
