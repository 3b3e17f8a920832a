/*
 * Runs layout, timers, drawing and pointer handling over the widget tree, by recursion from parent
 * to child. update and place turn relative positions into absX and absY, which the clipping in
 * draw relies on, so one of them must run before a draw. Hit tests instead carry the point down in
 * each parent's coordinates, and the last sibling hit wins because it is drawn last. click turns
 * the widget found into an event-list run or a listener call. Capture, hover flag, global alpha
 * and pointer boxes are program-wide state shared by every tree; UIroot sets up and takes down the
 * main root and the input state.
 */
#include "ui/UIwidget.h"
#include "ui/UIReset.h"

#include <cstdint>

#include "engine/GameClock.h"
#include "engine/QMInput.h"
#include "engine/WinShell.h"
#include "platform/Clock.h"
#include "platform/CrtRand.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIutil.h"

UIwidget* uiMainRoot = nullptr;
bool uiPointerOverClickable = false;
UIwidget* uiCapturedWidget = nullptr;

namespace {
// More boxes than any screen shows at once; past these the last are left out.
constexpr int kMaxPointerBoxes = 32;
bool pointerHeld = false;
UIwidget* pointerBoxes[kMaxPointerBoxes] = {};
int pointerBoxCount = 0;
} // namespace

// Replaces the previous set completely. With held true and boxes null the count stays 0, so
// uiPointerReaches then answers false for every widget. The unused slots are cleared so that no
// old pointer lingers.
void uiSetPointerBoxes(bool held, UIwidget* const* boxes, int count)
{
    pointerHeld = held;
    pointerBoxCount = 0;
    for (int i = 0; held && boxes && i < count && pointerBoxCount < kMaxPointerBoxes; ++i)
        pointerBoxes[pointerBoxCount++] = boxes[i];
    for (int i = pointerBoxCount; i < kMaxPointerBoxes; ++i)
        pointerBoxes[i] = nullptr;
}

bool uiPointerReaches(const UIwidget* w)
{
    if (!pointerHeld)
        return true;
    // A box counts as inside itself, because isDescendantOf starts at the widget. Boxes are only
    // compared by address here, not followed.
    for (int i = 0; i < pointerBoxCount; ++i)
        if (w && w->isDescendantOf(pointerBoxes[i]))
            return true;
    return false;
}

// ---- UIcontext ----

int UIcontext::sendEvent(int id) { return listener ? listener->onEvent(id) : 0; }

void UIcontext::runEventList(int index)
{
    if (!resources)
        return;
    if (UIeventList* list = resources->eventLists.get(index))
        list->fire(*this);
}

void UIcontext::startSequence(UISequence* sequence, bool delayed)
{
    if (!sequencePlayer || !sequence)
        return;
    if (delayed)
        sequencePlayer->start(sequence, 100);
    else
        sequencePlayer->startNow(sequence);
}

// ---- UIwidget ----

UIwidget::UIwidget(const UIrect& rect) : hitWidth(rect.w), hitHeight(rect.h), x(rect.x), y(rect.y), w(rect.w), h(rect.h)
{
}

UIwidget::~UIwidget()
{
    // A widget that goes away must not stay reachable through the program-wide
    // pointers, or the next update would use it after it is freed.
    if (uiCapturedWidget == this)
        uiCapturedWidget = nullptr;
    delete clipRect;
    UIwidget* c = firstChild;
    while (c) {
        // Read before the delete, since the link is gone with the child.
        UIwidget* next = c->nextSibling;
        delete c;
        c = next;
    }
}

// Copies just these two; the rectangle and clip are handled in clone. Alpha, resourceId,
// keepClickId and flashTimer are not carried over by this helper.
void UIwidget::copyBaseInto(UIwidget* copy) const
{
    copy->clickId = clickId;
    copy->flags = flags;
}

void UIwidget::cloneChildrenInto(UIwidget* copy) const
{
    // The copies are fresh and parentless, so they are linked in at a tail
    // kept here: addChild walks the siblings for each one, which made copying
    // a wide tree quadratic.
    UIwidget* last = copy->firstChild;
    while (last && last->nextSibling)
        last = last->nextSibling;
    for (const UIwidget* c = firstChild; c; c = c->nextSibling) {
        UIwidget* child = c->clone();
        if (!child)
            continue;
        child->parent = copy;
        child->nextSibling = nullptr;
        (last ? last->nextSibling : copy->firstChild) = child;
        last = child;
    }
}

UIwidget* UIwidget::clone() const
{
    UIwidget* copy = new UIwidget(UIrect{x, y, w, h});
    // Each widget deletes its own clip, so the copy needs a separate one.
    if (clipRect)
        copy->clipRect = new UIrect(*clipRect);
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

// Passes the call to the whole subtree. removeChild tests FlagNotifyDetach only on the widget
// being removed, not on those below it.
void UIwidget::onDetach()
{
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        c->onDetach();
}

void UIwidget::place()
{
    // Must come before the children, which add their own offset to this result.
    absX = parent ? x + parent->absX : x;
    absY = parent ? y + parent->absY : y;
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        c->place();
}

void UIwidget::update(int ms)
{
    if (flashTimer > 0) {
        int t = flashTimer - ms;
        // The timer may end below zero and then stays there: 250 with steps of 100 goes 150, 50,
        // -50. The clamp keeps a very long step from wrapping to a positive value in 16 bits.
        flashTimer = static_cast<int16_t>(t < -32768 ? -32768 : t);
    }

    // Only a root tests, once for its whole tree, because the cursor is in root coordinates. A
    // flag already raised skips the test, so this code never lowers it.
    if (!parent && !uiPointerOverClickable && uiInput) {
        UIwidget* hit = hitTestClickable(UIpoint{uiInput->cursorX, uiInput->cursorY});
        if (hit && hit->isEnabled() && !UIroot::isHoverExcluded(hit->clickId) && uiPointerReaches(hit))
            uiPointerOverClickable = true;
    }

    if (parent) {
        absX = x + parent->absX;
        absY = y + parent->absY;
    } else {
        absX = x;
        absY = y;
    }

    // A child's update may run game callbacks that move widgets between
    // parents, so the walk keeps the next sibling from before the update and
    // checks that it is still ours afterwards.
    for (UIwidget* c = firstChild; c;) {
        UIwidget* next = c->nextSibling;
        if (uiCapturedWidget && c != uiCapturedWidget && uiInput) {
            int pressed = uiInput->pressed;
            int released = uiInput->released;
            uiInput->pressed = 0;
            uiInput->released = 0;
            c->update(ms);
            uiInput->pressed = pressed;
            uiInput->released = released;
        } else {
            c->update(ms);
        }
        // If next has left but c is still ours, the walk goes on from c's current link. If both
        // have left, there is no reliable place to resume and the walk ends for this update.
        if (next && next->parent != this)
            next = c->parent == this ? c->nextSibling : nullptr;
        c = next;
    }
}

void UIwidget::drawSelf(QMGraphics*) {}

// Needs a non-null clipRect; drawContent tests it first.
void UIwidget::pushClip(QMGraphics* g, int saved[4], bool limitToSurface) const
{
    g->getClipRect(saved[0], saved[1], saved[2], saved[3]);
    g->setClipRect(uiTrunc(absX + clipRect->x), uiTrunc(absY + clipRect->y), uiTrunc(clipRect->w),
                   uiTrunc(clipRect->h));
    if (!limitToSurface)
        return;
    // The stored clip is intersected with the surface. A left or top edge
    // outside it also shortens the rectangle, so a panel sliding in from the
    // left is not shown beyond its clip on the right.
    QMGraphics::ClipRect& c = g->clipRect;
    // Worked out in 64 bits so that position plus size cannot overflow. A clip at x = -50 with
    // width 200 has its right edge at 150 and becomes x = 0, width 150.
    int64_t left = c.x, top = c.y;
    int64_t right = left + c.w, bottom = top + c.h;
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    if (right > g->width)
        right = g->width;
    if (bottom > g->height)
        bottom = g->height;
    c.x = static_cast<int>(left);
    c.y = static_cast<int>(top);
    // A clip wholly outside the surface gets size 0 instead of a negative one.
    c.w = static_cast<int>(right > left ? right - left : 0);
    c.h = static_cast<int>(bottom > top ? bottom - top : 0);
}

void UIwidget::popClip(QMGraphics* g, const int saved[4]) { g->setClipRect(saved[0], saved[1], saved[2], saved[3]); }

void UIwidget::drawContent(QMGraphics* g)
{
    int saved[4];
    if (clipRect)
        pushClip(g, saved, true);
    // At zero alpha only this widget's own drawing is skipped; the children are still visited.
    // drawSelf and the children must not add or drop clipRect, because the test below decides
    // whether saved is read.
    if (uiGlobalAlpha > 0)
        drawSelf(g);
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        c->draw(g);
    if (clipRect)
        popClip(g, saved);
}

void UIwidget::draw(QMGraphics* g)
{
    if (!isVisible())
        return;
    int savedAlpha = uiGlobalAlpha;
    // 256 means full strength and the factors multiply down the tree: a parent at 128 under 256
    // gives 128, and a child at 128 inside it gives 64. The old value is put back for the siblings
    // that follow.
    uiGlobalAlpha = (savedAlpha * alpha) >> 8;
    drawContent(g);
    uiGlobalAlpha = savedAlpha;
}

// ---- Tree operations ----

bool UIwidget::addChild(UIwidget* child)
{
    // A widget cannot hold itself or one of its ancestors: the tree would
    // become a cycle that every walk follows for ever.
    if (!child || isDescendantOf(child))
        return false;
    // Adding a child again moves it to the end of the list, so it is drawn over its siblings. A
    // child of another parent is refused and has to be removed there first.
    if (child->parent == this)
        removeChild(child);
    else if (child->parent)
        return false;
    child->parent = this;
    child->nextSibling = nullptr;
    if (!firstChild) {
        firstChild = child;
    } else {
        UIwidget* last = firstChild;
        while (last->nextSibling)
            last = last->nextSibling;
        last->nextSibling = child;
    }
    return true;
}

bool UIwidget::addChildFront(UIwidget* child)
{
    if (!child)
        return false;
    // Unlike addChild, a child already here keeps its place in the list.
    if (child->parent)
        return child->parent == this;
    if (isDescendantOf(child))
        return false;
    child->parent = this;
    child->nextSibling = firstChild;
    firstChild = child;
    return true;
}

bool UIwidget::removeChild(UIwidget* child)
{
    if (!child || child->parent != this)
        return false;
    UIwidget** link = &firstChild;
    // link points at the pointer that leads to the child, so the first child and a later one are
    // unlinked in the same way.
    while (*link && *link != child)
        link = &(*link)->nextSibling;
    if (!*link)
        return false;
    *link = child->nextSibling;
    child->parent = nullptr;
    child->nextSibling = nullptr;
    // Called after the unlinking, so onDetach sees no parent. The child is not deleted; the caller
    // now has to take care of it.
    if (child->flags & FlagNotifyDetach)
        child->onDetach();
    return true;
}

UIwidget* UIwidget::findById(int id)
{
    // Only the low 16 bits of id count, so 0x10005 finds 5. The widget itself is tested first,
    // then the children depth first, and the first match wins.
    if (resourceId == static_cast<uint16_t>(id))
        return this;
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        if (UIwidget* found = c->findById(id))
            return found;
    return nullptr;
}

void UIwidget::setEnabled(bool on)
{
    if (on)
        flags |= FlagEnabled;
    else
        flags &= ~FlagEnabled;
    // Written into every descendant, so switching a panel off and on again also enables children
    // that were disabled before. setVisible needs no such walk, as draw and the hit tests stop at
    // a hidden parent.
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        c->setEnabled(on);
}

void UIwidget::setVisible(bool on)
{
    if (on)
        flags |= FlagVisible;
    else
        flags &= ~FlagVisible;
}

int UIwidget::countDescendants() const
{
    int n = 0;
    for (const UIwidget* c = firstChild; c; c = c->nextSibling)
        n += 1 + c->countDescendants();
    return n;
}

bool UIwidget::isDescendantOf(const UIwidget* other) const
{
    // Starts at the widget itself, which is how addChild refuses to put a widget inside itself.
    for (const UIwidget* p = this; p; p = p->parent)
        if (p == other)
            return true;
    return false;
}

UIwidget* UIwidget::root()
{
    UIwidget* r = this;
    while (r->parent)
        r = r->parent;
    return r;
}

// ---- Hit tests and clicks ----

bool UIwidget::contains(UIpoint p) const
{
    float px = static_cast<float>(p.x), py = static_cast<float>(p.y);
    // The right and bottom edges are outside: x = 10 with w = 20 covers 10 to 29, so two adjoining
    // widgets never both claim a pixel.
    return x <= px && px < x + w && y <= py && py < y + h;
}

namespace {

// p less the widget's position, in a width where the difference cannot
// overflow, then held to the int range (a point that far out misses anyway).
UIpoint localPoint(UIpoint p, float x, float y)
{
    auto clampInt = [](int64_t v) {
        return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    return UIpoint{clampInt(static_cast<int64_t>(p.x) - uiTrunc(x)), clampInt(static_cast<int64_t>(p.y) - uiTrunc(y))};
}

} // namespace

UIwidget* UIwidget::hitTestClickable(UIpoint p)
{
    // A hidden or disabled widget, or a point outside it, rules out the whole subtree, so a child
    // reaching beyond its parent's rectangle cannot be hit there.
    if ((flags & FlagNoHit) || (flags & (FlagVisible | FlagEnabled)) != (FlagVisible | FlagEnabled) || !contains(p))
        return nullptr;
    UIpoint local = localPoint(p, x, y);
    UIwidget* winner = nullptr;
    // No early exit: a later sibling is drawn on top and must replace an earlier hit.
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        if (UIwidget* hit = c->hitTestClickable(local))
            winner = hit;
    if (winner)
        return winner;
    return clickId >= 0 ? this : nullptr;
}

UIwidget* UIwidget::hitTestTopmost(UIpoint p)
{
    if ((flags & FlagNoHit) || (flags & (FlagVisible | FlagEnabled)) != (FlagVisible | FlagEnabled) || !contains(p))
        return nullptr;
    UIpoint local = localPoint(p, x, y);
    UIwidget* winner = nullptr;
    for (UIwidget* c = firstChild; c; c = c->nextSibling)
        if (UIwidget* hit = c->hitTestTopmost(local))
            winner = hit;
    return winner ? winner : this;
}

UIwidget* UIwidget::clickTarget(UIpoint p)
{
    UIwidget* target = hitTestClickable(p);
    if (!target || target->clickId < 0)
        return nullptr;
    // Something drawn over the target blocks the click even if it has no click id of its own. A
    // label inside a button does not, since it descends from the button.
    UIwidget* top = hitTestTopmost(p);
    if (!top || !top->isDescendantOf(target))
        return nullptr;
    return target->isClickable() ? target : nullptr;
}

int UIwidget::click(UIpoint p, UIcontext& context)
{
    UIwidget* target = clickTarget(p);
    if (!target)
        return -1;
    int id = target->clickId;
    // Cleared before the dispatch, because the event list may give this same widget a new click id
    // that must survive. The target is not touched after the dispatch either, which may have
    // changed the tree.
    if (target->keepClickId == 0)
        target->clickId = -1;
    target->flashTimer = kFlashMs;
    // 0x6FFF still runs an event list; 0x7000 is the first id sent to the listener.
    if (id < UI_LISTENER_ID_BASE)
        context.runEventList(id);
    else
        context.sendEvent(id);
    return id;
}

UIwidget* UIwidget::captureMouse()
{
    UIwidget* previous = uiCapturedWidget;
    uiCapturedWidget = this;
    WinShell::requestCapture(1);
    return previous;
}

void UIwidget::releaseMouse()
{
    // Ends the capture whichever widget holds it, without comparing it with this one.
    uiCapturedWidget = nullptr;
    WinShell::requestCapture(0);
    if (uiInput) {
        uiInput->pressed = 0;
        uiInput->released = 0;
    }
}

// ---- The UI runtime ----

namespace {

constexpr int kHoverExclusionSize = 8;
int* hoverExclusions = nullptr;
int hoverExclusionCount = 0;

} // namespace

namespace UIroot {

void startup(int width, int height)
{
    GameClock::init();
    seedRandom();
    // Also sets uiGlobalAlpha to full, the value that the first draw multiplies from.
    createHoverExclusionList();
    UIrect screen{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
    uiInput = new QMInput();
    uiMainRoot = new UIwidget(screen);
    uiMainRoot->clipRect = new UIrect(screen);
}

void shutdown()
{
    delete uiInput;
    uiInput = nullptr;
    if (uiMainRoot) {
        // The trees under the root belong to the resource set and the game.
        UIwidget* c = uiMainRoot->firstChild;
        while (c) {
            UIwidget* next = c->nextSibling;
            c->parent = nullptr;
            c->nextSibling = nullptr;
            c = next;
        }
        // Without this the root's destructor would delete the children.
        uiMainRoot->firstChild = nullptr;
        delete uiMainRoot;
        uiMainRoot = nullptr;
    }
    delete[] hoverExclusions;
    hoverExclusions = nullptr;
    hoverExclusionCount = 0;
    uiCapturedWidget = nullptr;
}

void seedRandom(unsigned milliseconds)
{
    // Gives 1 to 256 draws, never none: 1000 & 255 is 232, so 233 values are dropped. The
    // generator is only moved forward, not given a seed.
    unsigned n = (milliseconds & 255u) + 1u;
    for (unsigned i = 0; i < n; ++i)
        qmRand();
}

void seedRandom() { seedRandom(systemMilliseconds()); }

void createHoverExclusionList()
{
    // A repeated call starts again with an empty list.
    delete[] hoverExclusions;
    hoverExclusions = new int[kHoverExclusionSize]();
    hoverExclusionCount = 0;
    uiGlobalAlpha = 256;
}

bool isHoverExcluded(int id)
{
    for (int i = 0; i < hoverExclusionCount; ++i)
        if (hoverExclusions[i] == id)
            return true;
    return false;
}

bool addHoverExclusion(int id)
{
    // Also refuses before the list has been created. An id added twice takes two of the slots.
    if (!hoverExclusions || hoverExclusionCount >= kHoverExclusionSize)
        return false;
    hoverExclusions[hoverExclusionCount++] = id;
    return true;
}

} // namespace UIroot
