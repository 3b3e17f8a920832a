/*
 * Turns mouse drags into volume values and scrolls the credits text. A press inside a slider takes
 * the global mouse capture in update, later steps map the pointer's x to value while the button
 * stays down, and the release gives the capture back; draw reads the same value. Cancelling the
 * page restores the settings first and then copies them into the sliders.
 */
#include "widgets/OptionsWidgets.h"

#include "audio/QMSound.h"
#include "engine/QMInput.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIutil.h"
#include "widgets/WidgetHelpers.h"

EditVolumeW::EditVolumeW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0}),
      soundId_(placeholder ? placeholder->resourceId : 0)
{
    // Attaching comes first, because the loop below climbs the parent links to flag the ancestors.
    if (placeholder)
        placeholder->addChildFront(this);
    // Detaching any tree above the slider reaches it, so a held capture is
    // always let go.
    for (UIwidget* w = this; w; w = w->parent)
        w->flags |= FlagNotifyDetach;
}

EditVolumeW::~EditVolumeW()
{
    // Otherwise the global capture pointer would outlive the slider.
    if (uiCapturedWidget == this)
        uiCapturedWidget = nullptr;
}

void EditVolumeW::releaseHeld()
{
    if (uiCapturedWidget && uiCapturedWidget->getType() == widgettype::EditVolumeW)
        uiCapturedWidget->releaseMouse();
}

void EditVolumeW::letGo()
{
    if (uiCapturedWidget == this)
        releaseMouse();
}

void EditVolumeW::onDetach()
{
    letGo();
    UIwidget::onDetach();
}

bool EditVolumeW::inside(float x, float y) const { return x >= absX && x < absX + w && y >= absY && y < absY + h; }

void EditVolumeW::update(int ms)
{
    // Sampled before the press below is handled. A press and release that fall in one step
    // therefore capture now and are let go, with the sound, in the next step, leaving value as it
    // was.
    const bool heldBefore = uiCapturedWidget == this;
    UIwidget::update(ms);
    if (!isEnabled()) {
        letGo();
        return;
    }
    float x = 0, y = 0;
    if (!uiInput || !cursorPosition(x, y))
        return;
    if (inside(x, y)) {
        uiPointerOverClickable = true;
        // Clearing the bit consumes the press, so code that reads uiInput later in the step does
        // not act on it too.
        if (uiInput->pressed & MouseLeft) {
            uiInput->pressed &= ~MouseLeft;
            if (uiCapturedWidget != this) {
                captureMouse();
                playSample(GameAssets::kClickSample, 1.0f);
            }
        }
    }
    const bool held = (uiInput->buttons & MouseLeft) != 0;
    // The pointer may leave the bar during a drag, so its offset is clamped to the width. At width
    // 200 an offset of 50 gives 63 (63.75 cut off), and the right edge gives 255.
    if (held && uiCapturedWidget == this) {
        float d = x - absX;
        d = d < 0 ? 0 : (d > w ? w : d);
        value = w > 0 ? static_cast<int>(d / w * 255.0f) : 0;
    }
    if (!held && heldBefore) {
        letGo();
        if (soundId_ == kSfxSlider)
            playSample("sfx\\pickup.wav", 1.0f);
        else if (soundId_ == kAmbientSlider)
            playAmbient(GameAssets::sample("sfx\\distant_pop.wav"), false, 1.0f, 1.0f);
    }
}

void EditVolumeW::draw(QMGraphics* g)
{
    if (!uiResources || !g)
        return;
    QMSprite* bar = uiResources->images.get(uires::img::IMG_VOLUME_BAR);
    const UIrect* full = uiResources->rects.get(uires::rect::RECT_VOLUME_FULL);
    const UIrect* empty = uiResources->rects.get(uires::rect::RECT_VOLUME_EMPTY);
    if (!bar || !full || !empty)
        return;
    // A disabled slider looks empty but keeps its value.
    const float f = isEnabled() ? value / 255.0f : 0.0f;
    const uint32_t colour = uiScaleAlpha(0xFFFFFFFFu, uiGlobalAlpha);
    if (f > 0)
        g->drawSpriteRectSubColour(bar, colour, UIrect{absX, absY, f * w, full->h},
                                   UIrect{full->x, full->y, f * full->w, full->h});
    // The empty part's source starts as far in as the full part's ended, so the pictures meet.
    // With f 0.2, w 200 and full->w 100, the seam is 40 pixels along the bar and 20 into the
    // source.
    if ((1 - f) * full->w != 0) {
        const float sx = empty->x + f * full->w;
        g->drawSpriteRectSubColour(bar, colour, UIrect{absX + f * w, absY, w - f * w, empty->h},
                                   UIrect{sx, empty->y, empty->x + empty->w - sx, empty->h});
    }
    float x = 0, y = 0;
    if (cursorPosition(x, y) && inside(x, y))
        uiPointerOverClickable = true;
}

CreditsW::CreditsW(UIwidget* placeholder)
    : UIwidget(UIrect{0, 0, placeholder ? placeholder->w : 0, placeholder ? placeholder->h : 0})
{
    appendTo(placeholder, this);
}

// Null when the scroller is itself the first child, which means there is no text to move.
UIwidget* CreditsW::text() const { return parent && parent->firstChild != this ? parent->firstChild : nullptr; }

void CreditsW::restart(bool show)
{
    UIwidget* t = text();
    if (!t)
        return;
    t->y = parent->h;
    t->setVisible(show);
    t->update(0);
}

void CreditsW::update(int ms)
{
    if (UIwidget* t = text()) {
        // A 25 ms step moves the text one pixel.
        t->y -= ms * 0.001f * 40.0f;
        if (t->y < -t->h)
            restart(true);
    }
    UIwidget::update(ms);
}

void undoOptionsChanges()
{
    // Both questions come before restore, while the page's changes are still in the settings.
    if (Settings::fullScreenChanged())
        WinShell::requestFullScreenToggle();
    if (Settings::muteChanged())
        QMSound::setMuted(!QMSound::isMuted());
    Settings::restore();
    volumeSlidersFromSettings();
}

void volumeSlidersFromSettings()
{
    if (sfxVolumeSlider)
        sfxVolumeSlider->value = Settings::sfxVolume;
    if (streamVolumeSlider)
        streamVolumeSlider->value = Settings::streamVolume;
    if (ambientVolumeSlider)
        ambientVolumeSlider->value = Settings::ambVolume;
}
