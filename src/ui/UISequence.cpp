/*
 * Turns keyframed tracks read from the UI file into widget movement over time. Each advance of a
 * player adds milliseconds to its clock, moves due delayed runs onto the active list and evaluates
 * that list in order; evaluation poses the widgets and may run event lists. Those lists can call
 * back into the player, so runs stopped during the walk are only marked dead and are recycled once
 * the walk is over. Marks for fired keys live in the tracks, not in the player's nodes, and
 * starting a sequence resets them.
 */
#include "ui/UISequence.h"

#include <algorithm>

#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "ui/UIFormat.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetS.h"
#include "ui/UIutil.h"

// ---- UISequence ----

bool UISequence::read(QMBuffer& in, UIResourceSet& set)
{
    try {
        int16_t ntracks = static_cast<int16_t>(in.readU16());
        if (ntracks < 0)
            return false;
        // The count is at most 32767 here, so a damaged file cannot ask for an enormous
        // reservation.
        tracks.reserve(ntracks);
        for (int t = 0; t < ntracks; ++t) {
            UISequenceTrack track;
            // One unresolved widget fails the whole sequence, so evaluate can use track.widget
            // without a null test.
            track.widget = set.resolveWidget(static_cast<int16_t>(in.readU16()));
            if (!track.widget)
                return false;
            track.anchor = in.readU8();
            int16_t nkeys = static_cast<int16_t>(in.readU16());
            for (int k = 0; k < nkeys; ++k) {
                UISequenceKey key;
                key.time = static_cast<int16_t>(in.readU16());
                key.eventList = static_cast<int16_t>(in.readU16());
                key.x = static_cast<int16_t>(in.readU16());
                key.y = static_cast<int16_t>(in.readU16());
                key.easing = in.readU8();
                uint8_t flags = in.readU8();
                if (flags & uiformat::kKeyAlpha)
                    key.alpha = in.readU8();
                if (flags & uiformat::kKeyScale) {
                    // A scaling group multiplies its children's rectangles
                    // by this; a wild value is damage.
                    key.scale = in.readFloat();
                    // Written as a negated range test so that NaN, which fails both comparisons,
                    // is rejected too.
                    if (!(key.scale >= -uiformat::kMaxScale && key.scale <= uiformat::kMaxScale))
                        return false;
                }
                // A result of 0 on a track's last key means the widget is taken out of its parent
                // once that key has passed.
                key.flags = flags & uiformat::kKeyKeepMask;
                track.keys.push_back(key);
            }
            // evaluate casts the widget to UIwidgetS on the strength of hasScale alone, so the
            // flag must stay limited to type 6.
            if (track.widget->getType() == 6)
                for (const UISequenceKey& k : track.keys)
                    if (k.scale != 1.0f)
                        track.hasScale = true;
            tracks.push_back(std::move(track));
        }
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    bool any = false;
    int last = 0;
    for (const UISequenceTrack& t : tracks)
        for (const UISequenceKey& k : t.keys) {
            // The first key is taken as it is, and later ones only raise the maximum. Keys at 0,
            // 10 and 25 give a length of 26, one tenth beyond the last key.
            last = any ? std::max(last, static_cast<int>(k.time)) : k.time;
            any = true;
        }
    length = any ? last + 1 : 0;
    return true;
}

// Maps progress u in 0..1 to a blend weight. Case 0 holds the previous key's value, 2 starts
// slowly and 3 ends slowly; 4 slows towards the middle and 5 is fastest there. At u = 0.25, case 4
// gives 0.375 and case 5 gives 0.125. Other values are linear.
float UISequence::ease(int easing, float u)
{
    switch (easing) {
    case 0: return 0.0f;
    case 2: return u * u;
    case 3: return 1.0f - (1.0f - u) * (1.0f - u);
    case 4:
        if (u < 0.5f) {
            float a = 1.0f - 2.0f * u;
            return 0.5f * (1.0f - a * a);
        } else {
            float a = 2.0f * u - 1.0f;
            return 0.5f + 0.5f * a * a;
        }
    case 5:
        if (u < 0.5f) {
            float a = 2.0f * u;
            return 0.5f * a * a;
        } else {
            float a = 2.0f - 2.0f * u;
            return 0.5f + 0.5f * (1.0f - a * a);
        }
    default: return u;
    }
}

namespace {

// Treats the key position as one of nine points of the widget, column anchor % 3 and row anchor /
// 3. With anchor 5, a 100 by 40 widget moves left by 100 and up by 20. It shifts x and y in place,
// so they must be freshly set before each call.
void applyAnchor(UIwidget* w, int anchor)
{
    if (anchor < 0 || anchor > 8)
        return;
    int a = anchor % 3;
    int b = anchor / 3;
    w->x -= static_cast<float>(a) * w->w * 0.5f;
    w->y -= static_cast<float>(b) * w->h * 0.5f;
}

} // namespace

bool UISequence::evaluate(int tenths, float fraction, UIcontext& context)
{
    float t = static_cast<float>(tenths) + fraction;
    // At the end the time is clamped to length, which lies beyond every key, so even a long frame
    // fires the remaining keys and leaves each track in its final state.
    if (t >= static_cast<float>(length)) {
        tenths = length - 1;
        fraction = 1.0f;
        t = static_cast<float>(length);
    }
    // Taken once up front, because an event list run below may stop this sequence, which clears
    // player.
    UIwidget* playerRoot = player ? player->root : nullptr;

    for (UISequenceTrack& track : tracks) {
        if (track.keys.empty())
            continue;
        UIwidget* w = track.widget;
        std::vector<UISequenceKey>& keys = track.keys;

        // The track has not begun: its widget is kept off the screen until the first key's time.
        if (keys[0].time > tenths) {
            if (playerRoot && w->parent == playerRoot)
                playerRoot->removeChild(w);
            else
                w->setVisible(false);
            continue;
        }

        // The mark is set before the list runs, so a list that restarts this
        // sequence (which clears the marks) is not undone afterwards.
        auto fire = [&](const UISequenceKey& k) {
            // Keys are tracked by time, so of several keys sharing one time only the first fires.
            if (k.time > track.lastFired) {
                track.lastFired = k.time;
                if (k.eventList != -1)
                    context.runEventList(k.eventList);
            }
        };

        size_t passed = 0; // keys with time < t
        while (passed < keys.size() && static_cast<float>(keys[passed].time) < t) {
            fire(keys[passed]);
            ++passed;
        }
        const UISequenceKey* prev = passed > 0 ? &keys[passed - 1] : nullptr;
        const UISequenceKey* next = passed < keys.size() ? &keys[passed] : nullptr;

        // A key lying exactly at t is still next, not passed. At t = 10.0 a key at 10 must fire
        // now, although the loop above stopped before it.
        if (next && (!prev || next->time <= tenths))
            fire(*next);

        if (!next) {
            if (prev->flags == 0) {
                if (w->parent)
                    w->parent->removeChild(w);
            } else {
                w->x = prev->x;
                w->y = prev->y;
                w->alpha = prev->alpha;
                applyAnchor(w, track.anchor);
            }
            continue;
        }

        // Brings back a widget that was detached earlier; one that hangs under another parent
        // stays there.
        if (!w->parent && playerRoot)
            playerRoot->addChild(w);
        w->setVisible(true);
        if (!prev) {
            if (next->flags == 0 && w->parent)
                w->parent->removeChild(w);
            w->x = next->x;
            w->y = next->y;
            w->alpha = next->alpha;
        } else {
            // The divisor is positive, since prev lies strictly before t and next at or after it.
            float u = (t - static_cast<float>(prev->time)) / static_cast<float>(next->time - prev->time);
            float e = ease(next->easing, u);
            w->x = prev->x == next->x ? static_cast<float>(next->x) : (1.0f - e) * prev->x + e * next->x;
            w->y = prev->y == next->y ? static_cast<float>(next->y) : (1.0f - e) * prev->y + e * next->y;
            w->alpha = prev->alpha == next->alpha ? next->alpha : uiTrunc((1.0f - e) * prev->alpha + e * next->alpha);
            if (track.hasScale) {
                UIwidgetS* s = static_cast<UIwidgetS*>(w);
                s->scale = prev->scale == next->scale ? next->scale : (1.0f - e) * prev->scale + e * next->scale;
            }
        }
        applyAnchor(w, track.anchor);
    }
    return t < static_cast<float>(length);
}

// ---- UISequencePlayer ----

UISequencePlayer::UISequencePlayer(UIcontext* ctx) : root(uiMainRoot), context(ctx) {}

UISequencePlayer::~UISequencePlayer()
{
    freeList(active_);
    freeList(pending_);
    while (free_) {
        Node* n = free_->next;
        delete free_;
        free_ = n;
    }
}

UISequencePlayer::Node* UISequencePlayer::takeNode()
{
    if (!free_)
        return new Node();
    Node* n = free_;
    free_ = n->next;
    *n = Node();
    return n;
}

// Adds at the tail, which keeps runs evaluated in the order they were queued.
void UISequencePlayer::append(Node*& head, Node* node)
{
    node->next = nullptr;
    Node** link = &head;
    while (*link)
        link = &(*link)->next;
    *link = node;
}

void UISequencePlayer::freeList(Node*& head)
{
    while (head) {
        Node* n = head;
        head = n->next;
        n->next = free_;
        free_ = n;
    }
}

// Walking by link rather than by node lets the head be unlinked like any other node. Must not run
// during advance's walk, whose current node would then point into the free list.
void UISequencePlayer::reap(Node*& head)
{
    Node** link = &head;
    while (*link) {
        Node* n = *link;
        if (n->dead) {
            *link = n->next;
            n->next = free_;
            free_ = n;
        } else {
            link = &n->next;
        }
    }
}

UISequencePlayer::Node* UISequencePlayer::findLive(Node* head, const UISequence* sequence) const
{
    for (Node* n = head; n; n = n->next)
        if (!n->dead && n->sequence == sequence)
            return n;
    return nullptr;
}

void UISequencePlayer::start(UISequence* sequence, int delayMs)
{
    if (!sequence)
        return;
    // Lets every key fire again, including one at time 0.
    for (UISequenceTrack& t : sequence->tracks)
        t.lastFired = -1;
    Node* n = takeNode();
    n->sequence = sequence;
    n->start = elapsed + delayMs;
    // A zero or negative delay goes straight to the active list; -500 begins five tenths into the
    // sequence.
    if (n->start > elapsed)
        append(pending_, n);
    else
        append(active_, n);
}

void UISequencePlayer::stop(UISequence* sequence)
{
    // Ends one run per call, an active one before a delayed one.
    Node* n = findLive(active_, sequence);
    if (!n)
        n = findLive(pending_, sequence);
    if (!n)
        return;
    n->dead = true;
    n->sequence->player = nullptr;
    if (!advancing_) {
        reap(active_);
        reap(pending_);
    }
}

void UISequencePlayer::stopAll()
{
    for (Node* list : {active_, pending_})
        for (Node* n = list; n; n = n->next)
            if (!n->dead) {
                n->dead = true;
                n->sequence->player = nullptr;
            }
    if (!advancing_) {
        reap(active_);
        reap(pending_);
    }
}

bool UISequencePlayer::isRunning(const UISequence* sequence) const
{
    return findLive(active_, sequence) || findLive(pending_, sequence);
}

// True when a live run, delayed ones included, has a track for w whose last key removes it.
bool UISequencePlayer::takesAway(const UIwidget* w) const
{
    for (const Node* list : {active_, pending_})
        for (const Node* n = list; n; n = n->next)
            if (!n->dead && n->sequence)
                for (const UISequenceTrack& t : n->sequence->tracks)
                    if (t.widget == w && !t.keys.empty() && t.keys.back().flags == 0)
                        return true;
    return false;
}

bool UISequencePlayer::busy() const
{
    for (const Node* list : {active_, pending_})
        for (const Node* n = list; n; n = n->next)
            if (!n->dead)
                return true;
    return false;
}

void UISequencePlayer::advance(int ms)
{
    // Pausing the player freezes its clock, so start delays stop counting down as well.
    if (paused)
        return;
    elapsed += ms;

    // Due pending nodes join the end of the active list, in order.
    for (Node** link = &pending_; *link;) {
        Node* n = *link;
        if (!n->dead && n->start <= elapsed) {
            *link = n->next;
            append(active_, n);
        } else {
            link = &n->next;
        }
    }

    // A nested advance (an event list that clears the UI from inside a key)
    // only counts time; the outer walk goes on over nodes that stay allocated.
    if (advancing_)
        return;

    ++advancing_;
    // Nodes queued by the walk itself are first evaluated by the next advance.
    Node* last = active_;
    while (last && last->next)
        last = last->next;
    for (Node* n = active_; n; n = n->next) {
        if (!n->dead) {
            UISequence* s = n->sequence;
            if (s->paused) {
                // Moving the start along with the clock keeps the elapsed time constant, so the
                // sequence resumes where it paused.
                n->start += ms;
            } else {
                // Milliseconds become tenths plus a fraction: 1234 gives 12 and 0.34.
                int64_t d = elapsed - n->start;
                if (d < 0)
                    d += 0x7FFFFFFF;
                s->player = this;
                if (!s->evaluate(static_cast<int>(d / 100), static_cast<float>(d % 100) / 100.0f, *context))
                    n->dead = true;
            }
        }
        if (n == last)
            break;
    }
    --advancing_;
    reap(active_);
    reap(pending_);
}
