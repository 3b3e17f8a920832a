/*
 * Runs the sequence that follows a completed level, as a state machine in unlockStep that
 * stepUnlock() moves on by at most one step per call. Steps wait on the buttons' glow and rise,
 * the particle managers, the scroll and awardPopupState, all of which change outside it. Step 2
 * may open a popup, whose state then holds step 3 until it drops to 0 or below. The set's current
 * level moves only in step 6, and unlockStep 0 means that nothing is running.
 */
#include "shell/MapMode.h"
#include "shell/MapModeParts.h"

// The map's unlock steps: the next level opening, the award, trophy and campaign popups, and the pointer to the other
// campaigns.
#include "ui/UILookup.h"
#include <algorithm>
#include <cmath>
#include "audio/QMWave.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "platform/CrtRand.h"
#include "fx/FxGlobals.h"
#include "fx/Effect.h"
#include "fx/Fireworks.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "fx/Transitions.h"
#include "puzzle/Pop.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/TextFormat.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetT.h"
#include "widgets/PopupOverlay.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapPanels.h"
#include "widgets/PivotButtonW.h"
#include "widgets/HudButtons.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace mapparts;

namespace {

// A missing manager counts as empty, so a step that waits for particles cannot hang without one.
bool managerEmpty(const ParticleMgr* m) { return !m || m->count == 0; }

// A campaign icon of image 88 or 89 at 0.7 of its rectangle, kept centred
// where the layout put the widget.
void showIcon(int id, int image, int rectIndex)
{
    UIwidgetI* icon = asImage(uiWidget(id));
    QMSprite* sprite = uiResources ? uiResources->images.get(image) : nullptr;
    const UIrect* r = uiResources ? uiResources->rects.get(rectIndex) : nullptr;
    if (!icon || !r)
        return;
    // The centre is taken before the size changes. An icon at x 100 and 80 wide has its centre at
    // 140; a rectangle 100 wide makes it 70 wide and moves x to 105. Repeated calls keep the same
    // centre.
    const float cx = icon->x + icon->w / 2, cy = icon->y + icon->h / 2;
    // Without the new image the old sprite stays, but the rectangle and size below are still
    // applied.
    if (sprite)
        icon->sprite = sprite;
    icon->sourceRect = *r;
    icon->w = 0.7f * r->w;
    icon->h = 0.7f * r->h;
    icon->x = cx - icon->w / 2;
    icon->y = cy - icon->h / 2;
}

} // namespace

void MapMode::showOtherCampaigns(int kind)
{
    UIwidget* hints = uiTree(uires::tree::TREE_MAP_CAMPAIGN_HINTS);
    if (hints && hints->firstChild)
        hints->firstChild->setVisible(true);
    using namespace uires;
    // Each case shows the two kinds other than the current one; default stands for kind 2. The
    // image and the rectangle must be changed together, as a rectangle belongs to one sign sheet.
    switch (kind) {
    case 0:
        showIcon(wid::W_MAP_OTHER_ICON_A, img::IMG_SIGNS_A, rect::RECT_SIGN_TIKI);
        showIcon(wid::W_MAP_OTHER_ICON_B, img::IMG_SIGNS_B, rect::RECT_SIGN_SMOOTHIE);
        break;
    case 1:
        showIcon(wid::W_MAP_OTHER_ICON_A, img::IMG_SIGNS_A, rect::RECT_SIGN_FIREWORK);
        showIcon(wid::W_MAP_OTHER_ICON_B, img::IMG_SIGNS_A, rect::RECT_SIGN_TIKI);
        break;
    default:
        showIcon(wid::W_MAP_OTHER_ICON_A, img::IMG_SIGNS_A, rect::RECT_SIGN_FIREWORK);
        showIcon(wid::W_MAP_OTHER_ICON_B, img::IMG_SIGNS_B, rect::RECT_SIGN_SMOOTHIE);
        break;
    }
}

void MapMode::showAwardPopup(int trophy)
{
    LevelSetProgress* set = currentLevelSet;
    const int kind = set ? set->kind : 0;
    // The trophy and campaign popups share one widget tree, so each sets the visibility of every
    // part that the other may have switched.
    show(uires::wid::W_AWARD_TROPHY_GROUP, true);
    show(uires::wid::W_AWARD_TROPHY, true);
    show(uires::wid::W_AWARD_COIN, false);
    show(uires::wid::W_AWARD_TIKI_MARK, kind == 2);
    show(uires::wid::W_AWARD_FIREWORK_MARK, kind == 0);
    PelnoraProfile* p = currentProfile();
    if (p && set) {
        // Recorded before isAwardSeenInAllSets() is asked below, so that the answer already counts
        // this trophy.
        p->set(kind).setAwardSeen(trophy);
        p->save();
    }
    // The popup's own scaling group stands at full size, laid out afresh.
    if (UIwidgetS* popup = asScaling(uiTree(uires::tree::TREE_AWARD_POPUP))) {
        popup->scale = 1.0f;
        popup->update(0);
    }
    const bool all = p && p->isAwardSeenInAllSets(trophy);
    // These defaults belong to trophy 1, which also covers any number other than 2 and 3.
    int caption = 1, text = 2, picture = uires::rect::RECT_TROPHY_1;
    if (trophy == 2) {
        caption = 3;
        text = all ? 8 : 4;
        picture = uires::rect::RECT_TROPHY_2;
    } else if (trophy == 3) {
        caption = 5;
        // The third trophy picks its text by set kind alone; the first two have a separate text
        // for when all sets have earned them.
        text = kind == 1 ? 11 : kind == 2 ? 13 : 12;
        picture = uires::rect::RECT_TROPHY_3;
    } else {
        text = all ? 7 : 2;
    }
    setText(uires::wid::W_AWARD_CAPTION, caption);
    setText(uires::wid::W_AWARD_TEXT, text);
    setText(uires::wid::W_AWARD_HEADING, uires::str::STR_TROPHY_HEADING);
    if (auto* img = asImage(uiWidget(uires::wid::W_AWARD_TROPHY)))
        if (const UIrect* r = uiResources ? uiResources->rects.get(picture) : nullptr)
            img->sourceRect = *r;
    placeInPopupHolder(uires::tree::TREE_AWARD_POPUP);
    startScreenSequence(uires::seq::SEQ_AWARD_POPUP);
    // A value above 0 holds step 3 of stepUnlock(), and step 2 starts only at exactly -1.
    awardPopupState = 1;
}

// Unlike showAwardPopup(), this does not record the award as seen; the caller has to do that.
void MapMode::showCampaignPopup()
{
    LevelSetProgress* set = currentLevelSet;
    const int kind = set ? std::clamp(set->kind, 0, 2) : 0;
    show(uires::wid::W_AWARD_TROPHY_GROUP, false);
    show(uires::wid::W_AWARD_TROPHY, false);
    show(uires::wid::W_AWARD_COIN, true);
    show(uires::wid::W_AWARD_TIKI_MARK, kind == 2);
    show(uires::wid::W_AWARD_FIREWORK_MARK, kind == 0);
    const int m = set ? set->milestones() : 0;
    // Three consecutive strings per case, indexed by kind: kind 2 gives 57 with four milestones
    // and 54 with any other number.
    setText(uires::wid::W_AWARD_TEXT, (m == 4 ? 55 : 52) + kind);
    setText(uires::wid::W_AWARD_CAPTION, uires::str::STR_MILESTONE_CAPTION);
    setText(uires::wid::W_AWARD_HEADING, uires::str::STR_MILESTONE_HEADING);
    placeInPopupHolder(uires::tree::TREE_AWARD_POPUP);
    startScreenSequence(uires::seq::SEQ_AWARD_POPUP);
    awardPopupState = 1;
}

void MapMode::stepUnlock()
{
    LevelSetProgress* set = currentLevelSet;
    if (!set)
        return;
    switch (unlockStep) {
    case 1:
        // Both indices are fixed here while set->current stays put until step 6, so a sequence
        // restarted before then works out the same pair. On the last of 20 levels unlockTo is 20,
        // past the end, which step 3 handles.
        unlockFrom = set->current;
        unlockTo = set->current + 1;
        MapShared::currentButton = nullptr;
        unlockStep = 2;
        break;
    case 2:
        if (glow(unlockFrom) <= 0 && awardPopupState == -1) {
            unlockStep = 3;
            if (LevelButtonW* b = button(unlockFrom))
                b->burst();
            playSample("sfx\\powerup1.ogg", 0.5f);
            // A trophy or milestone is told once: a later start replays the
            // unlock of the level after it, not the popup.
            const LevelDef* def = set->level(unlockFrom);
            // The trophy test comes first and shuts out the milestone: a challenge round with a
            // trophy never shows the campaign popup, even once its trophy has been seen.
            if (def && def->trophy >= 1 && def->trophy <= 3) {
                if (!set->isAwardSeen(def->trophy))
                    showAwardPopup(def->trophy);
            } else if (def && def->challengeRound && !set->isAwardSeen(LevelSetProgress::milestoneAward(unlockFrom))) {
                showCampaignPopup();
                if (PelnoraProfile* p = currentProfile()) {
                    set->setAwardSeen(LevelSetProgress::milestoneAward(unlockFrom));
                    p->save();
                }
            }
        }
        break;
    case 3: {
        const bool bursts = burstsDone ? burstsDone() : managerEmpty(gameParticles);
        // Waits for the burst from step 2 to die away and for the popup to close.
        if (!bursts || awardPopupState > 0)
            break;
        // Only the target is set here; the step is repeated until scroll comes within 0.01 of it.
        // With a target of 0.5, a scroll of 0.495 passes and 0.48 waits.
        viewIndex = clampView(unlockTo, set->completedPrefix(), set->count);
        target = scrollTarget(viewIndex, set->count);
        if (std::fabs(scroll - target) >= 0.01f)
            break;
        // After the last level there is nothing to open, so the sequence ends here, marks the
        // set's help bit as seen and leaves the current level unchanged.
        if (unlockFrom != set->count - 1) {
            set->unlock(unlockTo);
            unlockStep = 4;
            PelnoraProfile* p = currentProfile();
            // The hint needs at least the fourth level (index 3) completed and some set in which
            // no level is completed yet.
            if (p && unlockFrom >= 3 &&
                (!anyCompleted(p->set(0)) || !anyCompleted(p->set(1)) || !anyCompleted(p->set(2))))
                showOtherCampaigns(std::clamp(set->kind, 0, 2));
        } else {
            unlockStep = 0;
            if (PelnoraProfile* p = currentProfile()) {
                p->setHelpSeen(helpBit(set->kind));
                p->save();
            }
        }
        break;
    }
    case 4:
        // The new button becomes current only once it has fully risen, and step 5 then waits for
        // its glow.
        if (riseOf(unlockTo) >= 1) {
            MapShared::currentButton = button(unlockTo);
            unlockStep = 5;
        }
        break;
    case 5:
        // A map without its buttons has no glow to wait for.
        if (glow(unlockTo) >= 1 || (!buttonGlow && !button(unlockTo)))
            unlockStep = 6;
        break;
    case 6:
        // The sparks the button threw while it rose have died away.
        if (sparklesDone ? sparklesDone() : managerEmpty(puffParticles)) {
            // The current level moves on only now. The unlocks are refreshed before the extras
            // sign is updated, because the sign reads whether any are still unannounced.
            set->current = unlockTo;
            viewIndex = unlockTo;
            unlockStep = 0;
            if (PelnoraProfile* p = currentProfile())
                p->refreshUnlocks(false);
            callExtrasSign();
        }
        break;
    default: break;
    }
}
