/*
 * Scales a subtree from a snapshot of its unscaled layout, so repeated changes of scale do not add
 * up rounding. update() lists the descendants, takes the snapshot or matches it to the present
 * subtree, places the group about its anchor when needed, writes the scaled geometry and then runs
 * the base update. Descendants are rewritten on each update, so a size set on one directly is
 * lost.
 */
#include "ui/UIwidgetS.h"

#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "ui/UIutil.h"

UIwidgetS::UIwidgetS(const UIrect& rect) : UIwidget(rect) {}

UIwidget* UIwidgetS::clone() const
{
    UIwidgetS* copy = new UIwidgetS(UIrect{x, y, w, h});
    copy->scale = scale;
    copy->anchor = anchor;
    copyBaseInto(copy);
    cloneChildrenInto(copy);
    return copy;
}

UIwidgetS::Entry UIwidgetS::entryFor(UIwidget* w)
{
    Entry e;
    e.widget = w;
    e.rect = UIrect{w->x, w->y, w->w, w->h};
    // The type number decides the cast: 3 and 5 are read as UIwidgetT, 10 as UIwidgetI.
    int type = w->getType();
    if (type == 3 || type == 5) {
        e.textScale = static_cast<UIwidgetT*>(w)->scale;
    } else if (type == 10) {
        const UIwidgetI* i = static_cast<UIwidgetI*>(w);
        // A scale of 1.5 is stored as 382 and comes back as about 1.498. It is read back as a
        // signed 16-bit value, so about 128.5 is the largest that fits.
        uint32_t sx = static_cast<uint16_t>(uiTrunc(i->scaleX * 255.0f));
        uint32_t sy = static_cast<uint16_t>(uiTrunc(i->scaleY * 255.0f));
        e.imageScales = sx | sy << 16;
    }
    return e;
}

void UIwidgetS::collect(UIwidget* w, std::vector<UIwidget*>& out) const
{
    // Parents come before their children; update() matches snapshot[i + 1] against this order.
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling) {
        out.push_back(c);
        collect(c, out);
    }
}

void UIwidgetS::update(int ms)
{
    std::vector<UIwidget*> subtree;
    collect(this, subtree);

    if (!snapshotTaken) {
        snapshotTaken = true;
        snapshot.clear();
        snapshot.push_back(entryFor(this));
        for (UIwidget* c : subtree)
            snapshot.push_back(entryFor(c));
        baseX = x;
        baseY = y;
    } else {
        // Entries follow the widgets themselves, not their places, so a
        // subtree that changed since the snapshot never indexes past it.
        bool same = snapshot.size() == subtree.size() + 1;
        for (size_t i = 0; same && i < subtree.size(); ++i)
            same = snapshot[i + 1].widget == subtree[i];
        if (!same) {
            std::vector<Entry> next;
            next.reserve(subtree.size() + 1);
            next.push_back(snapshot[0]);
            for (UIwidget* c : subtree) {
                const Entry* found = nullptr;
                // Compares addresses only, as an entry's widget may no longer exist.
                for (size_t i = 1; i < snapshot.size() && !found; ++i)
                    if (snapshot[i].widget == c)
                        found = &snapshot[i];
                // A known widget keeps its unscaled entry. A new one is recorded at its present
                // size, so 50 wide under scale 2 it becomes 100.
                next.push_back(found ? *found : entryFor(c));
            }
            snapshot.swap(next);
        }
    }

    Entry& self = snapshot[0];
    bool applied = lastApplied.x != -1.0f || lastApplied.y != -1.0f || lastApplied.w != -1.0f || lastApplied.h != -1.0f;
    bool asApplied = x == lastApplied.x && y == lastApplied.y && w == lastApplied.w && h == lastApplied.h;
    // Runs on a new scale, or when something other than this method moved or resized the group
    // since the last apply.
    if (scale != lastAppliedScale || (applied && !asApplied)) {
        lastAppliedScale = scale;
        // Only the anchor offset of the last apply is undone. A group moved
        // before its first apply (a slide-in at scale 1) keeps that move.
        if (asApplied) {
            x = baseX;
            y = baseY;
        }
        self.rect.x += x - baseX;
        self.rect.y += y - baseY;
        w = self.rect.w * scale;
        h = self.rect.h * scale;
        baseX = self.rect.x;
        baseY = self.rect.y;
        x = self.rect.x;
        y = self.rect.y;
        int ha = anchor & 0x3, va = anchor & 0xC;
        // Width 100 at scale 1.5 is 150: centred, x moves left by 25; right-anchored, by 50;
        // left-anchored, not at all.
        if (ha == 0)
            x -= (w - self.rect.w) * 0.5f;
        else if (ha == 2)
            x -= w - self.rect.w;
        if (va == 0)
            y -= (h - self.rect.h) * 0.5f;
        else if (va == 8)
            y -= h - self.rect.h;
        lastApplied = UIrect{x, y, w, h};
    }

    for (size_t i = 1; i < snapshot.size(); ++i) {
        const Entry& e = snapshot[i];
        UIwidget* c = e.widget;
        c->x = e.rect.x * scale;
        c->y = e.rect.y * scale;
        c->w = e.rect.w * scale;
        c->h = e.rect.h * scale;
        int type = c->getType();
        if (type == 3 || type == 5) {
            static_cast<UIwidgetT*>(c)->scale = e.textScale * scale;
        } else if (type == 10) {
            UIwidgetI* img = static_cast<UIwidgetI*>(c);
            // At scale 0 (a pop-in from nothing) the pictures get scale 0,
            // which draws nothing, instead of an infinite tile scale.
            if (scale > 0.0f) {
                // Divided, not multiplied, because UIwidgetI divides the source size by this
                // scale: at group scale 2 a stored 1.0 becomes 0.5, and a 64-texel tile grows from
                // 64 to 128 units.
                img->scaleX = static_cast<float>(static_cast<int16_t>(e.imageScales & 0xFFFF)) / 255.0f / scale;
                img->scaleY = static_cast<float>(static_cast<int16_t>(e.imageScales >> 16)) / 255.0f / scale;
            } else {
                img->scaleX = 0.0f;
                img->scaleY = 0.0f;
            }
        }
    }

    UIwidget::update(ms);
}
