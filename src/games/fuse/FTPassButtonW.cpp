#include "games/fuse/FTPassButtonW.h"

#include "puzzle/BoardArt.h"
#include "render/QMGraphics.h"
#include "ui/UINames.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"

FTPassButtonW::FTPassButtonW(UIwidget* placeholder, float lo, float hi) : ButtonW(placeholder, lo, hi) {}

void FTPassButtonW::startCountdown(float seconds)
{
    if (!(seconds > 0)) {
        // No time to wait: the button takes its click at once (a rate of
        // 1 / 0 would leave it waiting for ever after a step of 0 ms).
        remaining = 0;
        clickId = kPassCommand;
        return;
    }
    remaining = 1;
    clickId = -1;
    rate = 1 / seconds;
}

void FTPassButtonW::update(int ms)
{
    ButtonW::update(ms);
    const float dt = static_cast<float>(ms) * 0.001f;
    if (remaining > 0) {
        clickId = -1;
        remaining -= dt * rate;
        if (remaining <= 0) {
            remaining = 0;
            clickId = kPassCommand;
        }
    }
}

void FTPassButtonW::draw(QMGraphics* g)
{
    UIwidget::draw(g);
    const float strip = remaining * w;
    if (!g || strip <= 0)
        return;
    UIwidgetT* caption = asText(findFirstTextWidget(parent ? parent : this));
    UIwidgetIM* face = asImageMap(firstChild);
    // The alternate look is drawn, then the caption's font and the face's
    // picture are put back as they were.
    UIfont* savedFont = caption ? caption->font : nullptr;
    QMSprite* savedFace = face ? face->states[UIwidgetIM::Normal].replacement : nullptr;
    if (caption)
        caption->font = boardart::font(uires::font::FONT_INACTIVE);
    if (face)
        face->states[UIwidgetIM::Normal].replacement = boardart::image(uires::img::IMG_PASS_COUNTDOWN);
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    if (g->setClipRect(static_cast<int>(absX + w - strip), static_cast<int>(absY), static_cast<int>(strip),
                       static_cast<int>(h - 4)))
        UIwidget::draw(g);
    g->setClipRect(cx, cy, cw, ch);
    if (caption)
        caption->font = savedFont;
    if (face)
        face->states[UIwidgetIM::Normal].replacement = savedFace;
}
