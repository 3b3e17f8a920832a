#include "ui/UIModal.h"

#include "ui/UIutil.h"

namespace {

// Visible itself and on the way up to the main root.
bool shows(const UIwidget* w)
{
    for (; w; w = w->parent) {
        if (w == uiMainRoot)
            return true;
        if (!w->isVisible())
            return false;
    }
    return false;
}

// The last box in drawing order below w (w included) that shows, given that
// w itself shows, and is not on its way out.
UIwidget* topmostBoxIn(UIwidget* w, const std::function<bool(const UIwidget*)>& leaving)
{
    UIwidget* found = (w->flags & UIwidget::FlagModal) && w->firstChild && !(leaving && leaving(w)) ? w : nullptr;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        if (c->isVisible())
            if (UIwidget* inner = topmostBoxIn(c, leaving))
                found = inner;
    return found;
}

} // namespace

bool uiHeldBoxes(const std::vector<UIwidget*>& trees, std::vector<UIwidget*>& boxes,
                 const std::function<bool(const UIwidget*)>& leaving)
{
    UIwidget* box = nullptr;
    size_t boxTree = 0;
    for (size_t i = 0; i < trees.size(); ++i)
        if (trees[i] && shows(trees[i]))
            if (UIwidget* b = topmostBoxIn(trees[i], leaving)) {
                box = b;
                boxTree = i;
            }
    if (!box)
        return false;
    boxes.push_back(box);
    // What its own tree draws after it, from the box outwards.
    for (UIwidget* w = box; w && w != trees[boxTree]; w = w->parent)
        for (UIwidget* s = w->nextSibling; s; s = s->nextSibling)
            if (s->isVisible())
                boxes.push_back(s);
    for (size_t i = boxTree + 1; i < trees.size(); ++i)
        if (trees[i] && shows(trees[i]))
            boxes.push_back(trees[i]);
    return true;
}

UIwidget* uiHeldBoxAt(const std::vector<UIwidget*>& boxes, UIpoint at, UIpoint& local, UIwidget*& target, bool& over)
{
    over = false;
    target = nullptr;
    for (auto b = boxes.rbegin(); b != boxes.rend(); ++b) {
        const UIwidget* parent = (*b)->parent;
        const UIpoint p{at.x - (parent ? uiTrunc(parent->absX) : 0), at.y - (parent ? uiTrunc(parent->absY) : 0)};
        if (UIwidget* hit = (*b)->clickTarget(p)) {
            local = p;
            target = hit;
            over = true;
            return *b;
        }
        over = over || (*b)->hitTestTopmost(p) != nullptr;
    }
    return nullptr;
}
