/*
 * Drives two kinds of HUD widget: a segment meter that reads its level through a hook, and a pulse
 * that rescales the parent it is appended to. Registration fills in one record per placeholder
 * with a factory, and the microphone factories leave their pointers in hudMics, where other code
 * can reach them.
 */
#include "games/firework/FireworkWidgets.h"

#include <algorithm>

#include "ui/UINames.h"
#include "ui/UIwidgetS.h"
#include "widgets/Installer.h"
#include "widgets/WidgetHelpers.h"

ApplauseW::ApplauseW(UIwidget* placeholder) : SegmentMeterW(placeholder, uires::rect::RECT_METER_APPLAUSE, 2, true) {}

int ApplauseW::litSegments() const { return thirtieths(indicatorHooks.crowdMeter ? indicatorHooks.crowdMeter() : 0); }

MicW::MicW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder)) { appendTo(placeholder, this); }

void MicW::update(int ms)
{
    // The factor 4 makes a full pulse last a quarter second; a microphone switched off shrinks
    // back to scale 1 within that time.
    const float d = 4 * widgetdraw::seconds(ms);
    if (on) {
        phase += d;
        // Looping copes with a long step: phase 0.8 plus 0.4 wraps to 0.2, and the scale drops
        // from 1.2 to 1.05.
        while (phase > 1)
            phase -= 1;
    } else {
        phase = std::max(0.0f, phase - d);
    }
    if (UIwidgetS* group = asScaling(parent))
        group->scale = 1 + 0.25f * phase;
    UIwidget::update(ms);
}

void registerFireworkWidgets()
{
    GameWidget crowd;
    crowd.tree = uires::tree::TREE_HUD_LEVEL;
    crowd.id = uires::wid::W_HUD_APPLAUSE;
    crowd.row = 14;
    crowd.make = [](UIwidget* p, int) -> UIwidget* { return new ApplauseW(p); };
    registerGameWidget(crowd);
    const int ids[2] = {uires::wid::W_HUD_MIC_0, uires::wid::W_HUD_MIC_1};
    for (int i = 0; i < 2; ++i) {
        GameWidget mic;
        mic.tree = uires::tree::TREE_HUD_LEVEL;
        mic.id = ids[i];
        mic.row = 16;
        mic.make = [](UIwidget* p, int n) -> UIwidget* { return hudMics[n] = new MicW(p); };
        mic.arg = i;
        mic.kept = true;
        // Both records carry the same reset, so either one clears both pointers.
        mic.forget = [] { hudMics[0] = hudMics[1] = nullptr; };
        mic.check = [](UIwidget* p, int) -> const char* { return asScaling(p) ? nullptr : "a scaling group"; };
        registerGameWidget(mic);
    }
}
