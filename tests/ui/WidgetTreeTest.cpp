#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestEnv.h"
#include "support/FakeListener.h"
#include "ui/UIResourceSet.h"
#include "ui/UIevent.h"

namespace {

// A widget that reports what the base passes on to it.
class Probe : public UIwidget {
public:
    using UIwidget::UIwidget;
    int updates = 0;
    int seenPressed = -1;
    int drawnAlpha = -1;
    int detached = 0;
    std::function<void(Probe*)> onUpdate;

    void update(int ms) override
    {
        ++updates;
        seenPressed = uiInput ? uiInput->pressed : -1;
        if (onUpdate)
            onUpdate(this);
        UIwidget::update(ms);
    }
    void drawSelf(QMGraphics*) override { drawnAlpha = uiGlobalAlpha; }
    void onDetach() override
    {
        ++detached;
        UIwidget::onDetach();
    }
};

Probe* probe(float x, float y, float w, float h, int clickId = -1)
{
    Probe* p = new Probe(UIrect{x, y, w, h});
    p->clickId = static_cast<int16_t>(clickId);
    return p;
}

} // namespace

class WidgetTree : public UiTest {};

TEST_F(WidgetTree, HitTestsFollowContainmentOrderAndFlags)
{
    UIwidget* root = uiMainRoot;
    root->addChild(box(10, 0, 20, 10, 1));  // edges
    root->addChild(box(0, 100, 50, 50, 2)); // overlapped by the next one
    root->addChild(box(20, 120, 50, 50, 3));
    root->addChild(box(0, 200, 50, 50, 4)); // covered by a plain widget
    root->addChild(box(0, 200, 50, 50, -1));
    UIwidget* disabled = box(100, 0, 100, 100);
    disabled->addChild(box(0, 0, 10, 10, 5));
    root->addChild(disabled);
    disabled->setEnabled(false);
    disabled->firstChild->flags |= UIwidget::FlagEnabled; // an enabled child does not help
    UIwidget* excluded = box(300, 0, 10, 10, 6);
    excluded->flags |= UIwidget::FlagNoHit;
    root->addChild(excluded);
    UIwidget* panel = box(400.7f, 400, 100, 100); // children get the truncated offset
    panel->addChild(box(10, 10, 5, 5, 7));
    root->addChild(panel);
    UIwidget* hidden = box(600, 0, 10, 10, 8);
    hidden->setVisible(false);
    root->addChild(hidden);
    UIwidget* outside = box(700, 0, 10, 10); // a child outside its parent cannot be hit
    outside->addChild(box(20, 0, 10, 10, 9));
    root->addChild(outside);

    struct Case {
        int x, y, clickable, topmostId;
    };
    // topmostId: the click id of the topmost widget (-1 for a plain one, -2 for the root).
    const Case cases[] = {
        {10, 5, 1, 1},    {29, 5, 1, 1},      {30, 5, -1, -2},  {9, 5, -1, -2},   {25, 125, 3, 3},
        {5, 105, 2, 2},   {10, 210, 4, -1},   {105, 5, -1, -2}, {305, 5, -1, -2}, {410, 410, 7, 7},
        {411, 410, 7, 7}, {409, 410, -1, -1}, {605, 5, -1, -2}, {725, 5, -1, -2},
    };
    for (const Case& c : cases) {
        UIwidget* hit = root->hitTestClickable(UIpoint{c.x, c.y});
        EXPECT_EQ(hit ? hit->clickId : -1, c.clickable) << c.x << "," << c.y;
        UIwidget* top = root->hitTestTopmost(UIpoint{c.x, c.y});
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top == root ? -2 : top->clickId, c.topmostId) << c.x << "," << c.y;
    }

    UIcontext ctx;
    EXPECT_EQ(root->click(UIpoint{10, 210}, ctx), -1) << "covered button";
    EXPECT_EQ(root->click(UIpoint{25, 125}, ctx), 3);
}

TEST_F(WidgetTree, ClickDispatchesToEventListsOrTheListener)
{
    FakeListener listener;
    UIResourceSet set;
    set.eventLists.allocate(0x7000);
    auto* list = new UIeventList();
    list->count = 1;
    list->commands = new UIevent*[1];
    auto* user = new UIeventUser();
    user->value = 77;
    list->commands[0] = user;
    set.eventLists.entries[0x6FFF] = list;
    UIcontext ctx{&listener, nullptr, &set};

    UIwidget* once = box(0, 0, 10, 10, 0x6FFF);
    UIwidget* kept = box(20, 0, 10, 10, 0x7000);
    kept->keepClickId = 1;
    uiMainRoot->addChild(once);
    uiMainRoot->addChild(kept);

    EXPECT_EQ(uiMainRoot->click(UIpoint{5, 5}, ctx), 0x6FFF);
    EXPECT_EQ(once->clickId, -1) << "one-shot";
    EXPECT_EQ(once->flashTimer, 250);
    EXPECT_EQ(uiMainRoot->click(UIpoint{5, 5}, ctx), -1);
    EXPECT_EQ(uiMainRoot->click(UIpoint{25, 5}, ctx), 0x7000);
    EXPECT_EQ(uiMainRoot->click(UIpoint{25, 5}, ctx), 0x7000);
    EXPECT_EQ(kept->clickId, 0x7000);
    EXPECT_EQ(listener.ids, (std::vector<int>{77, 0x7000, 0x7000}));
    EXPECT_EQ(uiMainRoot->click(UIpoint{500, 500}, ctx), -1);

    UIcontext empty;
    once->clickId = 5;
    EXPECT_EQ(uiMainRoot->click(UIpoint{5, 5}, empty), 5) << "no set: nothing runs, the id is still reported";
}

TEST_F(WidgetTree, TreeOperations)
{
    UIwidget a(UIrect{}), b(UIrect{});
    Probe* c1 = probe(0, 0, 1, 1);
    Probe* c2 = probe(0, 0, 1, 1);
    EXPECT_TRUE(a.addChild(c1));
    EXPECT_TRUE(a.addChild(c2));
    EXPECT_FALSE(b.addChild(c1)) << "belongs to another parent";
    EXPECT_EQ(c1->parent, &a);
    EXPECT_EQ(b.firstChild, nullptr);

    // Re-adding the first child moves it to the end; onDetach only with bit 2.
    EXPECT_TRUE(a.addChild(c1));
    EXPECT_EQ(a.firstChild, c2);
    EXPECT_EQ(c2->nextSibling, c1);
    EXPECT_EQ(c1->detached, 0);
    c1->flags |= UIwidget::FlagNotifyDetach;
    EXPECT_TRUE(a.addChild(c1));
    EXPECT_EQ(c1->detached, 1);

    EXPECT_TRUE(a.addChildFront(c1)) << "already ours: not moved";
    EXPECT_EQ(a.firstChild, c2);
    EXPECT_FALSE(b.addChildFront(c1));

    EXPECT_FALSE(b.removeChild(c1));
    EXPECT_TRUE(a.removeChild(c1));
    EXPECT_EQ(c1->parent, nullptr);
    EXPECT_EQ(c1->nextSibling, nullptr);
    EXPECT_EQ(c1->detached, 2);
    EXPECT_TRUE(b.addChildFront(c1));

    // A widget never becomes its own descendant.
    EXPECT_FALSE(c1->addChild(&b));
    EXPECT_FALSE(c1->addChild(c1));
    EXPECT_TRUE(c1->isDescendantOf(&b));
    EXPECT_TRUE(c1->isDescendantOf(c1));
    EXPECT_FALSE(b.isDescendantOf(c1));

    c2->addChild(probe(0, 0, 1, 1));
    EXPECT_EQ(a.countDescendants(), 2);
    c2->firstChild->resourceId = 0x2345;
    EXPECT_EQ(a.findById(0x12345), c2->firstChild) << "ids compare as 16 bits";
    EXPECT_EQ(a.findById(7), nullptr);

    a.setEnabled(false);
    EXPECT_FALSE(c2->firstChild->isEnabled());
    a.setVisible(false);
    EXPECT_TRUE(c2->isVisible()) << "visibility is not inherited";
}

TEST_F(WidgetTree, CloneCopiesTheBaseFieldsAndTheSubtree)
{
    UIwidget src(UIrect{1, 2, 3, 4});
    src.clipRect = new UIrect{5, 6, 7, 8};
    src.clickId = 9;
    src.keepClickId = 1;
    src.flags = UIwidget::FlagVisible;
    src.resourceId = 10;
    src.alpha = 100;
    src.addChild(box(0, 0, 1, 1, 11));
    std::unique_ptr<UIwidget> copy(src.clone());
    EXPECT_EQ(copy->x, 1);
    EXPECT_EQ(copy->hitWidth, 3);
    ASSERT_NE(copy->clipRect, nullptr);
    EXPECT_NE(copy->clipRect, src.clipRect);
    EXPECT_EQ(copy->clipRect->h, 8);
    EXPECT_EQ(copy->clickId, 9);
    EXPECT_EQ(copy->flags, UIwidget::FlagVisible);
    EXPECT_EQ(copy->keepClickId, 0);
    EXPECT_EQ(copy->resourceId, 0);
    EXPECT_EQ(copy->alpha, 256);
    ASSERT_NE(copy->firstChild, nullptr);
    EXPECT_NE(copy->firstChild, src.firstChild);
    EXPECT_EQ(copy->firstChild->clickId, 11);
}

// Copying a wide tree costs about what making it costs: the children are
// appended in order without walking the copied siblings for each one.
TEST_F(WidgetTree, CloningAWideTreeTakesTimeLinearInItsChildren)
{
    constexpr int kChildren = 30000; // click ids are 16 bits
    using Clock = std::chrono::steady_clock;
    const auto made = Clock::now();
    UIwidget src(UIrect{0, 0, 10, 10});
    for (int i = kChildren - 1; i >= 0; --i)
        src.addChildFront(box(0, 0, 1, 1, i));
    const auto cloned = Clock::now();
    std::unique_ptr<UIwidget> copy(src.clone());
    const auto done = Clock::now();
    int n = 0;
    for (const UIwidget* c = copy->firstChild; c; c = c->nextSibling, ++n)
        if (c->clickId != n || c->parent != copy.get()) {
            ADD_FAILURE() << "child " << n << " is out of order";
            break;
        }
    EXPECT_EQ(n, kChildren);
    // A copy that walked its siblings for every child takes hundreds of times
    // as long as making them; a linear one about as long.
    EXPECT_LT(done - cloned, 10 * (cloned - made) + std::chrono::milliseconds(100));
}

TEST_F(WidgetTree, DrawPassScalesAlphaAndSkipsInvisibleWidgets)
{
    Probe* outer = probe(0, 0, 10, 10);
    Probe* inner = probe(0, 0, 10, 10);
    outer->alpha = 128;
    inner->alpha = 128;
    outer->addChild(inner);
    uiMainRoot->addChild(outer);
    uiMainRoot->draw(&gfx);
    EXPECT_EQ(outer->drawnAlpha, 128);
    EXPECT_EQ(inner->drawnAlpha, 64);
    EXPECT_EQ(uiGlobalAlpha, 256);

    outer->alpha = 0;
    outer->drawnAlpha = inner->drawnAlpha = -1;
    uiMainRoot->draw(&gfx);
    EXPECT_EQ(outer->drawnAlpha, -1) << "scaled alpha 0 skips its own drawing";
    EXPECT_EQ(inner->drawnAlpha, -1) << "the children have alpha 0 too";

    outer->alpha = 256;
    Probe* zeroChild = probe(0, 0, 1, 1);
    zeroChild->alpha = 0;
    Probe* grandChild = probe(0, 0, 1, 1);
    zeroChild->addChild(grandChild);
    uiMainRoot->addChild(zeroChild);
    uiMainRoot->draw(&gfx);
    EXPECT_EQ(zeroChild->drawnAlpha, -1);
    EXPECT_EQ(grandChild->drawnAlpha, -1);

    inner->drawnAlpha = -1;
    outer->setVisible(false);
    uiMainRoot->draw(&gfx);
    EXPECT_EQ(inner->drawnAlpha, -1);
}

TEST_F(WidgetTree, ClipIsAppliedLimitedToTheSurfaceAndRestored)
{
    struct Case {
        float absX, absY;
        UIrect clip;
        QMGraphics::ClipRect stored;
    };
    const Case cases[] = {
        {100, 50, {0, 0, 30, 20}, {100, 50, 30, 20}},
        {-10, 50, {0, 0, 30, 20}, {0, 50, 20, 20}}, // a negative left edge also shortens it
        {790, 590, {0, 0, 30, 20}, {790, 590, 10, 10}},
        {100, -40, {0, 0, 30, 20}, {100, 0, 30, 0}},
        {10.9f, 0, {0.5f, 0, 30.7f, 20}, {11, 0, 30, 20}},
    };
    for (const Case& c : cases) {
        Probe* p = probe(c.absX, c.absY, 10, 10);
        p->absX = c.absX;
        p->absY = c.absY;
        p->clipRect = new UIrect(c.clip);
        QMGraphics::ClipRect seen;
        struct Peek : UIwidget {
            using UIwidget::UIwidget;
            QMGraphics::ClipRect* out;
            void drawSelf(QMGraphics* g) override { *out = g->clipRect; }
        };
        auto* peek = new Peek(UIrect{});
        peek->out = &seen;
        p->addChild(peek);
        gfx.clipRect = {0, 0, 800, 600};
        p->draw(&gfx);
        EXPECT_EQ(seen, c.stored) << c.absX << "," << c.absY;
        EXPECT_EQ(gfx.clipRect, (QMGraphics::ClipRect{0, 0, 800, 600})) << "restored";
        delete p;
    }
}

TEST_F(WidgetTree, UpdateSetsPositionsHoverAndCountsTheFlashDown)
{
    UIwidget* panel = box(100, 50, 200, 200);
    UIwidget* button = box(10, 20, 30, 30, 0x7001);
    panel->addChild(button);
    uiMainRoot->addChild(panel);
    button->flashTimer = 20;
    input.moveTo(115, 75);
    uiMainRoot->update(16);
    EXPECT_EQ(button->absX, 110);
    EXPECT_EQ(button->absY, 70);
    EXPECT_TRUE(uiPointerOverClickable);
    EXPECT_EQ(button->flashTimer, 4);
    uiMainRoot->update(16);
    EXPECT_EQ(button->flashTimer, -12) << "may go below 0";
    uiMainRoot->update(16);
    EXPECT_EQ(button->flashTimer, -12);

    uiPointerOverClickable = false;
    panel->update(16);
    EXPECT_FALSE(uiPointerOverClickable) << "only widgets without a parent test hover";

    UIroot::createHoverExclusionList();
    ASSERT_TRUE(UIroot::addHoverExclusion(0x7001));
    uiMainRoot->update(16);
    EXPECT_FALSE(uiPointerOverClickable);
    UIroot::createHoverExclusionList();
    button->setEnabled(false);
    uiMainRoot->update(16);
    EXPECT_FALSE(uiPointerOverClickable) << "disabled widgets are not hit";
}

// A tree drawn by hand is placed for its draw: the places follow, and nothing
// an update does (the widgets' own update, hover, the flash count) happens.
TEST_F(WidgetTree, PlacingATreeSetsOnlyItsPlaces)
{
    UIwidget stamp(UIrect{300, 200, 100, 100});
    Probe* button = probe(10, 20, 30, 30, 0x7001);
    Probe* inner = probe(5, 5, 10, 10);
    button->addChild(inner);
    stamp.addChild(button);
    button->flashTimer = 20;
    input.moveTo(315, 225);
    uiPointerOverClickable = false;
    stamp.place();
    EXPECT_EQ(button->absX, 310);
    EXPECT_EQ(button->absY, 220);
    EXPECT_EQ(inner->absX, 315);
    EXPECT_EQ(inner->absY, 225);
    EXPECT_EQ(button->updates + inner->updates, 0);
    EXPECT_FALSE(uiPointerOverClickable) << "the pointer over it is no hover";
    EXPECT_EQ(button->flashTimer, 20);
    stamp.x = 0;
    stamp.place();
    EXPECT_EQ(inner->absX, 15) << "moved and placed again";
}

TEST_F(WidgetTree, CaptureHidesButtonEdgesFromEveryoneElse)
{
    Probe* a = probe(0, 0, 10, 10);
    Probe* b = probe(0, 0, 10, 10);
    Probe* deepParent = probe(0, 0, 10, 10);
    Probe* deep = probe(0, 0, 10, 10);
    deepParent->addChild(deep);
    uiMainRoot->addChild(a);
    uiMainRoot->addChild(b);
    uiMainRoot->addChild(deepParent);

    input->pressed = MouseLeft;
    input->released = MouseRight;
    EXPECT_EQ(a->captureMouse(), nullptr);
    uiMainRoot->update(16);
    EXPECT_EQ(a->seenPressed, MouseLeft);
    EXPECT_EQ(b->seenPressed, 0);
    EXPECT_EQ(deep->seenPressed, 0);
    EXPECT_EQ(input->pressed, MouseLeft) << "restored after the walk";
    EXPECT_EQ(input->released, MouseRight);

    EXPECT_EQ(deep->captureMouse(), a);
    uiMainRoot->update(16);
    EXPECT_EQ(deep->seenPressed, 0) << "its ancestor below the root was updated with the bits hidden";

    deep->releaseMouse();
    EXPECT_EQ(uiCapturedWidget, nullptr);
    EXPECT_EQ(input->pressed, 0);
    EXPECT_EQ(input->released, 0);
}

// A panel taken away and deleted while one of its widgets held the capture
// must not go on hiding every press from the rest of the UI.
TEST_F(WidgetTree, ADeletedCaptureHidesNothingAnyMore)
{
    Probe* holder = probe(0, 0, 10, 10);
    Probe* other = probe(0, 0, 10, 10);
    uiMainRoot->addChild(holder);
    uiMainRoot->addChild(other);
    holder->captureMouse();
    uiMainRoot->removeChild(holder);
    delete holder;

    input->pressed = MouseLeft;
    uiMainRoot->update(16);
    EXPECT_EQ(uiCapturedWidget, nullptr);
    EXPECT_EQ(other->seenPressed, MouseLeft);
}

TEST_F(WidgetTree, AChildThatReparentsSiblingsDoesNotBreakTheWalk)
{
    UIwidget elsewhere(UIrect{});
    Probe* c[4];
    for (Probe*& p : c) {
        p = probe(0, 0, 1, 1);
        uiMainRoot->addChild(p);
    }
    // The first child moves the second away, the third moves itself away.
    c[0]->onUpdate = [&](Probe*) {
        if (c[1]->parent == uiMainRoot) {
            uiMainRoot->removeChild(c[1]);
            elsewhere.addChild(c[1]);
        }
    };
    c[2]->onUpdate = [&](Probe* self) {
        uiMainRoot->removeChild(self);
        elsewhere.addChild(self);
    };
    uiMainRoot->update(16);
    EXPECT_EQ(c[0]->updates, 1);
    EXPECT_EQ(c[1]->updates, 0);
    EXPECT_EQ(c[2]->updates, 1);
    EXPECT_EQ(c[3]->updates, 1);
    EXPECT_EQ(elsewhere.countDescendants(), 2);
}

TEST_F(WidgetTree, RuntimeStartupAndShutdownLeaveTheTreesAlone)
{
    delete uiMainRoot;
    uiMainRoot = nullptr;
    QMInput* before = uiInput;
    uiInput = nullptr;
    UIroot::startup(640, 480);
    ASSERT_NE(uiMainRoot, nullptr);
    ASSERT_NE(uiInput, nullptr);
    EXPECT_EQ(uiMainRoot->w, 640);
    ASSERT_NE(uiMainRoot->clipRect, nullptr);
    EXPECT_EQ(uiMainRoot->clipRect->h, 480);
    EXPECT_EQ(uiGlobalAlpha, 256);
    EXPECT_FALSE(UIroot::isHoverExcluded(0));

    UIwidget tree(UIrect{});
    uiMainRoot->addChild(&tree);
    UIroot::shutdown();
    EXPECT_EQ(uiMainRoot, nullptr);
    EXPECT_EQ(uiInput, nullptr);
    EXPECT_EQ(tree.parent, nullptr);
    uiInput = before; // the fixture's input comes back for its own teardown
}

TEST_F(WidgetTree, HitTestsFarBeyondTheIntRangeStayDefined)
{
    // A scaling group with a wild scale leaves rectangles like these; the
    // offsets between point and widget pass the int range.
    UIwidget* wide = box(-3e9f, -3e9f, 6e9f, 6e9f);
    wide->addChild(box(-3e9f, -3e9f, 9e9f, 9e9f, 4));
    uiMainRoot->addChild(wide);
    for (UIpoint p : {UIpoint{500, 300}, UIpoint{INT32_MAX, INT32_MAX}, UIpoint{INT32_MIN, 0}}) {
        UIwidget* hit = wide->hitTestClickable(p);
        ASSERT_NE(hit, nullptr) << p.x << "," << p.y;
        EXPECT_EQ(hit->clickId, 4);
        EXPECT_EQ(wide->hitTestTopmost(p), hit);
    }
}
