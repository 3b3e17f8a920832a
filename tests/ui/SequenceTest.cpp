/*
 * The tests build sequences of one track from hand-written keys and check how the target widget is
 * placed, faded, scaled, attached and removed over time. Some call evaluate directly at a chosen
 * moment, others start a sequence on the player and push its clock with advance. Key times are
 * tenths of a second, while the player's delays and steps are milliseconds. The fixture fills
 * event list i with a command that sends 100 + i, so listener.ids records which keys fired and in
 * what order.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "UiTestEnv.h"
#include "support/FakeListener.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidgetS.h"

namespace {

// The defaults give a key that moves linearly, shows the widget at full alpha and normal scale,
// and fires no list, since an eventList of -1 means none. A key with flags 0 takes the widget away
// instead. Time and position are narrowed to 16 bits, so test values have to fit.
UISequenceKey key(int time, int x, int y, int easing = 1, int flags = 1, int eventList = -1, int alpha = 255,
                  float scale = 1.0f)
{
    UISequenceKey k;
    k.time = static_cast<int16_t>(time);
    k.x = static_cast<int16_t>(x);
    k.y = static_cast<int16_t>(y);
    k.easing = static_cast<uint8_t>(easing);
    k.flags = static_cast<uint8_t>(flags);
    k.eventList = eventList;
    k.alpha = alpha;
    k.scale = scale;
    return k;
}

// Wraps the keys in a single track and works out the length from the latest key, so the order of
// the keys does not affect it. The length must be taken before the track is moved into the
// sequence, because the move empties t.
std::unique_ptr<UISequence> sequenceOf(UIwidget* w, std::vector<UISequenceKey> keys, int anchor = 0)
{
    auto s = std::make_unique<UISequence>();
    UISequenceTrack t;
    t.widget = w;
    t.anchor = anchor;
    t.keys = std::move(keys);
    t.hasScale = w->getType() == 6;
    int last = 0;
    for (const UISequenceKey& k : t.keys)
        last = std::max(last, static_cast<int>(k.time));
    // One tenth past the last key, so that key is in force for a full tenth before the sequence
    // ends: a last key at 20 gives length 21, still running at 1.9 s and over at 2.1 s.
    s->length = t.keys.empty() ? 0 : last + 1;
    s->tracks.push_back(std::move(t));
    return s;
}

class Sequences : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The player and the context point at each other. The player takes the address of ctx
        // first, then ctx is filled in place, so that address stays valid.
        player = std::make_unique<UISequencePlayer>(&ctx);
        ctx = UIcontext{&listener, player.get(), &set};
        set.eventLists.allocate(16);
        for (int i = 0; i < 16; ++i)
            set.eventLists.entries[i] = listSending(100 + i);
        // The 200 by 100 size matters to the anchor test, whose expected offsets are halves and
        // wholes of it.
        widget = box(0, 0, 200, 100);
        uiMainRoot->addChild(widget);
    }

    static UIeventList* listSending(int value)
    {
        auto* l = new UIeventList();
        l->count = 1;
        l->commands = new UIevent*[1];
        auto* u = new UIeventUser();
        u->value = static_cast<int16_t>(value);
        l->commands[0] = u;
        return l;
    }

    // Evaluates at t seconds, split into whole tenths and the fraction of a tenth left over: 0.25
    // gives 2 and 0.5. The small epsilon keeps a product that rounds just below a whole number
    // from dropping to the previous tenth, which would miss a key exactly at t.
    bool at(UISequence& s, float t)
    {
        int tenths = static_cast<int>(std::floor(t * 10.0f + 1e-4f));
        return s.evaluate(tenths, t * 10.0f - static_cast<float>(tenths), ctx);
    }

    FakeListener listener;
    UIResourceSet set;
    UIcontext ctx;
    // Declared after ctx and therefore destroyed before it, so the player's pointer to the context
    // holds until the player is gone.
    std::unique_ptr<UISequencePlayer> player;
    UIwidget* widget = nullptr;
};

} // namespace

TEST_F(Sequences, EvaluationAttachesPlacesAndDetaches)
{
    auto s = sequenceOf(widget, {key(5, 100, 50), key(15, 200, 150), key(20, 0, 0, 1, 0)});
    // Nothing starts this sequence, so the link to the player that startNow would make is set by
    // hand.
    s->player = player.get();
    EXPECT_TRUE(at(*s, 0.3f));
    EXPECT_EQ(widget->parent, nullptr) << "before the first key: detached from the player's root";
    EXPECT_TRUE(at(*s, 0.5f));
    EXPECT_EQ(widget->parent, uiMainRoot);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->x, 100);
    EXPECT_EQ(widget->y, 50);
    EXPECT_TRUE(at(*s, 1.0f));
    // 1.0 s is halfway between the keys at 0.5 s and 1.5 s, hence halfway from 100 to 200 and from
    // 50 to 150.
    EXPECT_FLOAT_EQ(widget->x, 150);
    EXPECT_FLOAT_EQ(widget->y, 100);
    EXPECT_TRUE(at(*s, 1.9f));
    EXPECT_EQ(widget->parent, uiMainRoot) << "between keys the widget stays";
    EXPECT_FALSE(at(*s, 2.1f));
    EXPECT_EQ(widget->parent, nullptr) << "the last key in force has flags 0";

    // A widget under another parent is hidden instead of detached.
    UIwidget other(UIrect{});
    other.addChild(widget);
    // Time goes backwards here, from 2.1 s to before the first key; evaluate accepts that and
    // works out the state afresh.
    at(*s, 0.1f);
    EXPECT_EQ(widget->parent, &other);
    EXPECT_FALSE(widget->isVisible());
    other.removeChild(widget);
    uiMainRoot->addChild(widget);
}

// The easing belongs to the key being approached, not the one being left, so the case's value is
// put on the second key. Easing 0 holds the first key's values until the second is reached, and 7
// gives the same curve as 1.
TEST_F(Sequences, EasingsBetweenTwoKeys)
{
    struct Case {
        int easing;
        // Expected share of the way covered at a quarter, half and three quarters of the span. The
        // keys are 4 s apart, so these fall at 1, 2 and 3 seconds.
        float e25, e50, e75;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {1, 0.25f, 0.5f, 0.75f},
        {7, 0.25f, 0.5f, 0.75f},
        {2, 0.0625f, 0.25f, 0.5625f},
        {3, 0.4375f, 0.75f, 0.9375f},
        {4, 0.375f, 0.5f, 0.625f},
        {5, 0.125f, 0.5f, 0.875f},
    };
    for (const Case& c : cases) {
        auto s = sequenceOf(widget, {key(0, 0, 0, 1, 1, -1, 0), key(40, 400, 0, c.easing, 1, -1, 200)});
        const float expected[] = {c.e25, c.e50, c.e75};
        for (int q = 1; q <= 3; ++q) {
            at(*s, static_cast<float>(q));
            EXPECT_NEAR(widget->x, 400 * expected[q - 1], 1e-3) << "easing " << c.easing << " at " << q * 25 << "%";
            // Alpha is cut to an integer, not rounded: easing 2 at 25% gives 200 * 0.0625 = 12.5,
            // expected as 12.
            EXPECT_EQ(widget->alpha, static_cast<int>(200 * expected[q - 1])) << "easing " << c.easing;
        }
    }
}

TEST_F(Sequences, AnchorsPlaceTheWidgetAroundTheKey)
{
    // The anchor modulo 3 picks how much width is subtracted from x (none, half, all), and the
    // anchor divided by 3 does the same for the height and y. Anchor 5 gives 400 - 200 = 200 and
    // 300 - 50 = 250. Anchor 9 lies outside that grid and acts like 0.
    const float expected[10][2] = {{400, 300}, {300, 300}, {200, 300}, {400, 250}, {300, 250},
                                   {200, 250}, {400, 200}, {300, 200}, {200, 200}, {400, 300}};
    for (int a = 0; a < 10; ++a) {
        auto s = sequenceOf(widget, {key(0, 400, 300)}, a);
        at(*s, 0.0f);
        EXPECT_EQ(widget->x, expected[a][0]) << "anchor " << a;
        EXPECT_EQ(widget->y, expected[a][1]) << "anchor " << a;
    }
}

TEST_F(Sequences, KeysFireTheirListsOncePerPass)
{
    auto s = sequenceOf(widget,
                        {key(0, 0, 0, 1, 1, 0), key(3, 0, 0, 1, 1, 1), key(5, 0, 0, 1, 1, 2), key(9, 0, 0, 1, 1, 3)});
    at(*s, 0.0f);
    EXPECT_EQ(listener.ids, (std::vector<int>{100})) << "a key at 0 fires on the first evaluation";
    at(*s, 0.05f);
    EXPECT_EQ(listener.ids.size(), 1u);
    // The step from 0.05 s to 0.7 s crosses the keys at 0.3 s and 0.5 s, which fire in time order.
    at(*s, 0.7f);
    EXPECT_EQ(listener.ids, (std::vector<int>{100, 101, 102})) << "a large step fires every key passed, once";
    at(*s, 0.9f);
    EXPECT_EQ(listener.ids.back(), 103) << "a key exactly at the current time fires";
    at(*s, 2.0f);
    EXPECT_EQ(listener.ids.size(), 4u);

    listener.ids.clear();
    // Starting again clears the marks of fired keys. The advance by zero then evaluates the new
    // run at time 0.
    player->startNow(s.get());
    player->advance(0);
    EXPECT_EQ(listener.ids, (std::vector<int>{100})) << "a restart refires";
}

TEST_F(Sequences, PlayerQueuesPausesAndEnds)
{
    // The two sequences use different lists and are started in the opposite order to their delays,
    // so the ids show that the delay decides who goes first.
    auto a = sequenceOf(widget, {key(0, 0, 0, 1, 1, 1)});
    UIwidget* w2 = box(0, 0, 1, 1);
    uiMainRoot->addChild(w2);
    auto b = sequenceOf(w2, {key(0, 0, 0, 1, 1, 2)});
    player->start(a.get(), 1000);
    player->start(b.get(), 100);
    // A sequence still waiting for its delay already counts as running.
    EXPECT_TRUE(player->isRunning(a.get()));
    player->advance(99);
    EXPECT_TRUE(listener.ids.empty());
    player->advance(1);
    EXPECT_EQ(listener.ids, (std::vector<int>{102}));
    EXPECT_TRUE(player->isRunning(b.get()));
    player->advance(899);
    EXPECT_EQ(listener.ids.size(), 1u);
    EXPECT_FALSE(player->isRunning(b.get())) << "a one-key sequence at 0 ends at its first evaluation from 0.1 s";
    player->advance(1);
    EXPECT_EQ(listener.ids, (std::vector<int>{102, 101}));

    // A key at 0.5 s with flags 1 (length 6): shown from 0.5 s, ends at 0.6 s.
    auto c = sequenceOf(widget, {key(5, 10, 20)});
    // Taken out first, so that its return to the root can be put down to the key at 0.5 s.
    uiMainRoot->removeChild(widget);
    player->startNow(c.get());
    player->advance(490);
    EXPECT_EQ(widget->parent, nullptr);
    player->advance(10);
    EXPECT_EQ(widget->parent, uiMainRoot);
    EXPECT_TRUE(player->isRunning(c.get()));
    player->advance(100);
    EXPECT_FALSE(player->isRunning(c.get()));
    EXPECT_EQ(c->player, player.get()) << "a sequence that ended keeps its player";

    // Pauses resume in place.
    auto d = sequenceOf(widget, {key(0, 0, 0), key(10, 100, 0)});
    player->startNow(d.get());
    player->advance(300);
    // 300 ms into a move of 100 over one second. Time spent paused is not counted, so after the
    // pauses x goes on to 40 and 50 instead of jumping.
    EXPECT_FLOAT_EQ(widget->x, 30);
    d->paused = true;
    player->advance(500);
    EXPECT_FLOAT_EQ(widget->x, 30);
    d->paused = false;
    player->advance(100);
    EXPECT_FLOAT_EQ(widget->x, 40);
    player->paused = true;
    player->advance(500);
    player->paused = false;
    player->advance(100);
    EXPECT_FLOAT_EQ(widget->x, 50);

    player->stop(d.get());
    EXPECT_FALSE(player->isRunning(d.get()));
    // An explicit stop clears the player link, unlike a sequence that runs to its end.
    EXPECT_EQ(d->player, nullptr);
    // One sequence is queued and one due at once, so stopAll is checked against both.
    player->start(a.get(), 50);
    player->start(d.get(), 0);
    player->stopAll();
    EXPECT_FALSE(player->isRunning(a.get()));
    EXPECT_FALSE(player->isRunning(d.get()));
    player->stop(d.get()); // stopping what does not run changes nothing
    for (int i = 0; i < 5; ++i)
        player->startNow(d.get()); // nodes come back from the free list
    EXPECT_TRUE(player->isRunning(d.get()));
}

TEST_F(Sequences, ScaleTracksDriveAScalingGroup)
{
    auto* group = new UIwidgetS(UIrect{0, 0, 10, 10});
    uiMainRoot->addChild(group);
    auto s = sequenceOf(group, {key(0, 0, 0, 1, 1, -1, 255, 0.0f), key(10, 0, 0, 1, 1, -1, 255, 2.0f)});
    // A quarter of the way from 0 to 2. The moment lies between two tenths, so the fraction passed
    // to evaluate has to count as well.
    at(*s, 0.25f);
    EXPECT_FLOAT_EQ(group->scale, 0.5f);
}

// The list fired by the key at 0.5 s stops and restarts sequences while advance is still walking
// them. The walk must survive its current sequence being stopped and started again, a nested
// advance, and the widget leaving its parent.
TEST_F(Sequences, ListsThatClearTheUiInsideAKeyAreSafe)
{
    UIwidget* w2 = box(0, 0, 1, 1);
    uiMainRoot->addChild(w2);
    auto first = sequenceOf(widget, {key(0, 0, 0, 1, 1, 0), key(5, 0, 0, 1, 1, 1), key(20, 0, 0)});
    auto second = sequenceOf(w2, {key(0, 0, 0), key(30, 0, 0)});
    auto next = sequenceOf(w2, {key(0, 0, 0, 1, 1, 2), key(30, 0, 0)});
    int clears = 0;
    // What a screen's clear-UI step does from inside an event.
    listener.hook = [&](int id) {
        // Acting on 101 alone keeps the lists fired by the restarted sequences from clearing the
        // UI again.
        if (id != 101)
            return;
        ++clears;
        player->stopAll();
        player->advance(0);
        player->startNow(next.get());
        player->startNow(first.get());
        uiMainRoot->removeChild(widget);
    };
    player->startNow(first.get());
    player->startNow(second.get());
    player->advance(16);
    EXPECT_EQ(listener.ids, (std::vector<int>{100}));
    // Brings the clock to 616 ms, past the key at 0.5 s but short of the ends of both sequences,
    // so `second` can stop running only through stopAll.
    player->advance(600);
    EXPECT_EQ(clears, 1);
    EXPECT_FALSE(player->isRunning(second.get()));
    EXPECT_TRUE(player->isRunning(next.get()));
    EXPECT_TRUE(player->isRunning(first.get()));
    EXPECT_EQ(listener.ids, (std::vector<int>{100, 101}))
        << "sequences started inside the walk wait for the next advance";
    // `first` was started again from its own key's list: its new run fires
    // its key at 0 again only because the key that ran the list was marked
    // before the list cleared the marks; marked after it, the new run would
    // find every key up to that one passed and lose them.
    player->advance(16);
    // `next` was started before `first` inside the hook, so its 102 comes before the 100.
    EXPECT_EQ(listener.ids, (std::vector<int>{100, 101, 102, 100}));
}

// A sequence whose track for a widget ends with a removing key takes it away
// while it runs; one that brings the widget in, or has ended, does not.
TEST_F(Sequences, ASequenceEndingOnARemovingKeyTakesItsWidgetAway)
{
    auto in = sequenceOf(widget, {key(0, 0, 0, 1, 1, -1, 0), key(4, 0, 0, 1, 1)});
    auto out = sequenceOf(widget, {key(0, 0, 0), key(3, 0, 0, 2, 1, -1, 0), key(4, 0, 0, 1, 0)});
    EXPECT_FALSE(player->takesAway(widget));
    player->startNow(in.get());
    player->advance(16);
    EXPECT_FALSE(player->takesAway(widget)) << "coming in";
    // Lets `in` run out, so that the answers below depend on `out` alone.
    player->advance(1000);
    player->startNow(out.get());
    // True before any advance: the answer comes from the track's last key, not from what has been
    // evaluated so far.
    EXPECT_TRUE(player->takesAway(widget)) << "started to leave";
    player->advance(200);
    EXPECT_TRUE(player->takesAway(widget)) << "leaving";
    EXPECT_FALSE(player->takesAway(uiMainRoot)) << "another widget";
    player->advance(1000);
    EXPECT_FALSE(player->takesAway(widget)) << "gone, the sequence over";
    EXPECT_EQ(widget->parent, nullptr);
    uiMainRoot->addChild(widget);
}
