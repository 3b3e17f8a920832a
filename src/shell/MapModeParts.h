#pragma once
// The campaign map's own helpers, shared by the files the map is made of
// (the screen itself, its unlock steps and its per-set scenery).
#include "render/QMGraphics.h"
#include "state/Ambient.h"
#include "state/PelnoraProfile.h"
#include "ui/UILookup.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetT.h"
#include "fx/Scenery.h"
#include "widgets/PivotButtonW.h"
#include "widgets/WidgetSlots.h"

namespace mapparts {

inline void setText(int id, int stringIndex)
{
    auto* t = dynamic_cast<UIwidgetT*>(uiWidget(id));
    const char16_t* s = uiText(stringIndex);
    if (t && s)
        t->setTextRaw(s, true);
}

inline void show(int id, bool on)
{
    if (UIwidget* w = uiWidget(id))
        w->setVisible(on);
}

inline void setBox(Wanderer& w, float x0, float y0, float x1, float y1, float factor)
{
    w.box[0] = x0;
    w.box[1] = y0;
    w.box[2] = x1;
    w.box[3] = y1;
    w.speedFactor = factor;
}

inline void resetBlend(QMGraphics* g)
{
    g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
}

// Some level of the set is completed, wherever it lies.
inline bool anyCompleted(const LevelSetProgress& set)
{
    for (int i = 0; i < set.count && i < LevelSetProgress::kCount; ++i)
        if (set.isCompleted(i))
            return true;
    return false;
}

// The extras sign calls while an earned unlock is still to be announced.
inline void callExtrasSign()
{
    PelnoraProfile* p = currentProfile();
    if (signButtons[7])
        signButtons[7]->attention = p && !p->allUnlocksAnnounced();
}

} // namespace mapparts
