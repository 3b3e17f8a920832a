/*
 * Runs the map of the current level set: enter picks the selected level and the opening hint or
 * unlock, update moves time on, onEvent answers the buttons, and draw paints the layers back to
 * front. The selected level is set->current, while viewIndex is the level the scroll follows; the
 * two may differ, since locked levels can be looked at. unlockStep is 0 when the map is idle, and
 * any other value blocks level clicks and hides the buttons and signs. Once leaving is set, events
 * are ignored and update only keeps the scenery moving. Widgets reach the map through function
 * pointers in MapShared.
 */
#include "shell/MapMode.h"
#include "shell/MapModeParts.h"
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
#include "games/GameFactory.h"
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

constexpr float kFieldOfView = 0.523583f;
constexpr float kNearPlane = 8.0f;

// The map built last, so that the plain function mapShake has an object to act on.
MapMode* theMap = nullptr;

void setLens(GDCamera& c)
{
    c.fov = kFieldOfView;
    c.zNear = kNearPlane;
    // Has to follow both assignments, as the projection is worked out from them.
    c.updateProjection();
}

void mapShake(float strength, float duration)
{
    if (theMap)
        theMap->shake(strength, duration);
}

// Each child of the layer slides so that its right edge meets the screen's
// right edge at scroll 1.
void scrollParallaxLayers(UIwidget* layer, float s)
{
    if (!layer)
        return;
    // A child 1200 wide sits at 0 for scroll 0, at -200 for 0.5 and at -400 for 1. Wider children
    // move further, which gives the depth effect; one 800 wide stays still.
    for (UIwidget* c = layer->firstChild; c; c = c->nextSibling)
        c->x = s * (800.0f - c->w);
}

// The quieter volumes the ambient samples settle to on the map, as on the level screen.
const struct {
    // Must match the path the loader registered the sample under. Beach waves, for example, go to
    // 0.125 here against the loader's 0.25.
    const char* sample;
    float volume;
} kMapVolumes[] = {
    {"sfx\\beach\\beachWaves.wav", 0.125f},    {"sfx\\beach\\seagull.wav", 0.025f},
    {"sfx\\jungle\\chirp1.wav", 0.0625f},      {"sfx\\jungle\\chirp2.wav", 0.0625f},
    {"sfx\\jungle\\chirp3.wav", 0.0625f},      {"sfx\\jungle\\tweet1.wav", 0.0625f},
    {"sfx\\jungle\\chirp_short2.wav", 0.025f},
};

// The boxes the ground critters keep to while the map shows (x0, y0, x1, y1).
constexpr float kGroundBoxes[5][4] = {
    {0, 300, 300, 350}, {200, 300, 600, 350}, {500, 300, 800, 350}, {200, 300, 600, 350}, {0, 300, 300, 350}};

void drawTree(UIwidget* w, QMGraphics* g)
{
    if (w)
        w->draw(g);
}

} // namespace

MapMode::MapMode()
{
    setLens(camera);
    // At most kBobbers children of the bobbing tree keep a phase, whatever the tree holds.
    int i = 0;
    if (UIwidget* bobbers = uiTree(uires::tree::TREE_TIKI_BOBBERS))
        for (UIwidget* c = bobbers->firstChild; c && i < kBobbers; c = c->nextSibling, ++i) {
            bobPhases[i] = static_cast<float>(qmRand()) / 32768.0f;
            bobBases[i] = c->y;
        }
    theMap = this;
    MapShared::shake = mapShake;
}

MapMode::~MapMode()
{
    // A newer map may have taken the pointer over already, and then it must stay.
    if (theMap == this)
        theMap = nullptr;
    if (MapShared::shake == mapShake)
        MapShared::shake = nullptr;
}

ShapeSet* MapMode::fadeOutShape() { return circleShape; }

ShapeSet* MapMode::fadeInShape() { return circleShape; }

// Turns a level index into a scroll from 0 to 1, with the first four levels at the left end and
// the last four at the right. Of 20 levels, 3 gives 0, 10 gives 7 / 13 or about 0.54, and 16 gives
// 1.
float MapMode::scrollTarget(int v, int count)
{
    const int last = count - 1;
    const int j = std::min(v, 3);
    if (v < j)
        return 0;
    if (v > last - j)
        return 1;
    const int span = last - 2 * j;
    // Level 3 of 7 leaves a span of 0; the test returns 0 there instead of dividing by it.
    return span > 0 ? static_cast<float>(v - j) / static_cast<float>(span) : 0;
}

// Beyond the completed prefix cp, moves the view off levels that share an end's scroll, so that a
// step visibly moves the map. Of 20 levels, 2 with cp 1 becomes 4, and 17 with cp 5 becomes 15.
// The first and last level pass unchanged.
int MapMode::clampView(int v, int cp, int count)
{
    if (v > cp && v >= 1 && v <= 3)
        return 4;
    if (v > cp && v >= count - 4 && v < count - 1)
        return count - 5;
    return v;
}

int MapMode::helpBit(int kind)
{
    switch (kind) {
    case 0: return 0x40000000;
    case 1: return 0x20000000;
    // The top bit does not fit a positive int, hence the unsigned literal and the cast.
    default: return static_cast<int>(0x80000000u);
    }
}

void MapMode::shake(float strength, float duration)
{
    // Strength and time are raised separately, so a new shake never weakens or shortens one under
    // way: 6 for 0.5 s on top of 2 for 1 s gives 6 for 1 s.
    shakeStrength = std::max(shakeStrength, strength);
    shakeTime = std::max(shakeTime, duration);
}

// Null for an index outside 0 to 19 as well as for a button not there, so callers need one test
// only.
LevelButtonW* MapMode::button(int i) const { return i >= 0 && i < 20 ? MapShared::buttons[i] : nullptr; }

float MapMode::glow(int i) const
{
    // A buttonGlow function, when set, replaces the widget's own value.
    if (buttonGlow)
        return buttonGlow(i);
    LevelButtonW* b = button(i);
    return b ? b->markerAlpha : 0;
}

float MapMode::riseOf(int i) const
{
    if (buttonRise)
        return buttonRise(i);
    LevelButtonW* b = button(i);
    // A missing button counts as fully risen, so the first unlock in update does not wait for it
    // for ever.
    return b ? b->rise : 1;
}

bool MapMode::helpUnseen() const
{
    // Without a profile or a level set there is no hint to show, and the answer is false.
    PelnoraProfile* p = currentProfile();
    return p && currentLevelSet && p->isHelpUnseen(helpBit(currentLevelSet->kind));
}

// The current level is completed and its successor is waiting to unlock, or
// the last level is completed with the set's hint unseen.
bool MapMode::unlockWanted() const
{
    LevelSetProgress* set = currentLevelSet;
    if (!set)
        return false;
    const int c = set->current;
    const bool last = c == set->count - 1;
    if (!set->isCompleted(c))
        return false;
    // The test of last guards the index: level c + 1 is asked about only when it exists.
    return (helpUnseen() && last) || (!last && set->isLocked(c + 1));
}

static void setPendingInfo(LevelButtonW* b)
{
    if (MapPanels::info)
        MapPanels::info->setPending(b);
}

static void shakeLevelScreen(float strength, float duration)
{
    // There may be no level screen, and then the shake is dropped.
    if (PLGame* level = getPLGame())
        level->shake(strength, duration);
}

// The map's widgets, built by the installer, reach the map and the level
// screen through these.
void MapMode::wireWidgets()
{
    MapShared::setPendingInfo = setPendingInfo;
    MapPanels::player = uiSequencePlayer;
    BadgeW::shakeScreen = shakeLevelScreen;
}

void MapMode::enter(void* param)
{
    // A click still waiting for its mouse release must not carry over from an earlier visit.
    pendingClick = -1;
    startedWithAlternate = false;
    if (fireworkFragments)
        fireworkFragments->count = 0;
    if (fireworkSparkles)
        fireworkSparkles->count = 0;
    initClouds();
    if (UIwidgetI* walker = asImage(uiTree(uires::tree::TREE_CROSSER_NEAR_B)))
        walker->colour = 0xFFFFFFFFu;
    for (float& p : stripPhases)
        p = frand(2) - 1;
    for (int i : kCrossers) {
        crossers[i].rightLimit = 2420;
        crossers[i].reset(frand01() < 0.5f);
    }
    if (MapPanels::badge)
        MapPanels::badge->animating = false;
    if (PelnoraProfile* p = currentProfile()) {
        char16_t money[32];
        formatThousands(money, 32, p->money);
        if (auto* t = dynamic_cast<UIwidgetT*>(uiWidget(uires::wid::W_MAP_MONEY)))
            t->setTextRaw(money, true);
    }
    for (const GameDescriptor* game : gameDescriptors())
        if (game->onMapEnter)
            game->onMapEnter();
    // Coming from the front end, the tune that plays is left running.
    if (previousSubGame() != ScreenFrontend)
        playMusic(GameAssets::music("ogg\\plinky.ogg"), true, true, true, false);
    resetCreatures();
    shakeTime = shakeStrength = 0;
    shakeX = shakeY = 0;
    awardPopupState = -1;
    unlockStep = 0;
    levelInfoFade = 0;
    stopAmbientEmitters();
    // A null param keeps the level set of the last visit.
    if (param)
        currentLevelSet = static_cast<LevelSetProgress*>(param);
    LevelSetProgress* set = currentLevelSet;
    // Kept within 0 to 2, and 0 without a set, for the critters and the ambience below.
    const int kind = set ? std::clamp(set->kind, 0, 2) : 0;
    wireWidgets();
    MapShared::phase = 0;
    // Buttons of completed levels start fully up and the others down.
    if (set)
        for (int i = 0; i < 20; ++i)
            if (LevelButtonW* b = button(i))
                b->rise = set->isCompleted(i) ? 1.0f : 0.0f;
    if (UIwidget* hints = uiTree(uires::tree::TREE_MAP_CAMPAIGN_HINTS))
        if (hints->firstChild)
            hints->firstChild->setVisible(false);
    if (set) {
        // play sets replayKeepsSelection when an earlier level is replayed, and the selection then
        // stays on it. It gives way once the last level is completed.
        if (!(replayKeepsSelection && set->isCompleted(set->count - 1)))
            set->current = set->firstUncompleted();
        // If level 5 is picked but still locked, the selection steps back to 4, so that
        // unlockWanted can find 5 as the locked successor.
        if (set->current > 0 && set->isLocked(set->current))
            set->current -= 1;
    }
    placeCritters(kind);
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    viewIndex = set ? set->current : 0;
    // Setting both opens the map at its place; with target alone it would slide there from the old
    // scroll.
    scroll = target = scrollTarget(viewIndex, set ? set->count : 20);
    chooseLayers();
    if (mapPulseButton)
        mapPulseButton->pulse = true;
    // The map tree is on the main root, where its buttons update.
    if (UIwidget* mapTree = uiTree(uires::tree::TREE_MAP); mapTree && !mapTree->parent && uiMainRoot)
        uiMainRoot->addChild(mapTree);
    startScreenSequence(uires::seq::SEQ_MAP_ENTER);
    firstUnlockPending = false;

    // Chooses what greets the player. A hintTimer of 0 or more counts down in update to the hint
    // sequence; a negative one keeps the hint back because something else comes first.
    if (set) {
        const int c = set->current;
        const bool last = c == set->count - 1;
        const bool completed = set->isCompleted(c);
        const bool nextLocked = !last && set->isLocked(c + 1);
        if (replayKeepsSelection) {
            hintTimer = 2.0f;
        } else if (set->unlockedPrefix() > 1) {
            const LevelDef* def = set->level(c);
            if (unlockWanted()) {
                // The unlock check starts the unlock.
                hintTimer = -1;
            } else if (previousSubGame() == ScreenLevel && set->kind == 0 && !PLGame::levelQuit && def &&
                       def->bonusAllowance && !completed && nextLocked) {
                placeInPopupHolder(uires::tree::TREE_AWARD_HINT_POPUP);
                startScreenSequence(uires::seq::SEQ_AWARD_HINT);
                hintTimer = -1;
                // Holds the map, with no level clicks and no level information, until
                // EVL_MAP_RELEASE sets the step back to 0.
                unlockStep = -1;
            } else {
                hintTimer = 2.0f;
            }
        } else if (completed && nextLocked) {
            unlockStep = -1;
            hintTimer = -1;
            if (set->isCompleted(0))
                hintTimer = 2.0f;
        } else if (!set->isCompleted(0) && previousSubGame() == ScreenFrontend) {
            // The first visit unlocks the first level with its animation.
            set->resetLevel(0);
            // update starts the timer itself once the first button has risen.
            hintTimer = -1;
        } else {
            hintTimer = 2.0f;
        }
    }
    startAmbience(kind);
    if (MapPanels::badge)
        MapPanels::badge->resetFromProgress();
    if (PelnoraProfile* p = currentProfile())
        p->refreshUnlocks(false);
    callExtrasSign();
}

void MapMode::update(int ms)
{
    LevelSetProgress* set = currentLevelSet;
    const int count = set ? set->count : 20;
    // onEvent selects the level at once, but the view follows only when the button is let go, so
    // the map does not slide away under a held mouse.
    if (pendingClick >= 0 && uiInput && (uiInput->released & MouseLeft)) {
        viewIndex = pendingClick;
        pendingClick = -1;
    }
    // Repeated in each update, since clicks, the arrow buttons and new completions can all change
    // what the view may rest on.
    if (set)
        viewIndex = clampView(viewIndex, set->completedPrefix(), count);
    target = scrollTarget(viewIndex, count);
    setLens(camera);
    const float dt = static_cast<float>(ms) * 0.001f;
    for (const auto& v : kMapVolumes)
        approachVolume(dt, GameAssets::sample(v.sample), v.volume);
    stepUnlock();
    // Published after the step, so that the widgets see this update's value.
    MapShared::phase = unlockStep;
    // The popup waits until the button of level 0 is all the way up.
    if (firstUnlockPending && riseOf(0) >= 1) {
        // So short that an update of 16 ms starts the hint sequence a few lines below, in this
        // same call.
        hintTimer = 0.01f;
        firstUnlockPending = false;
        const int kind = set ? set->kind : 0;
        placeInPopupHolder(kind == 0   ? uires::tree::TREE_UNLOCK_POPUP_FIREWORK
                           : kind == 1 ? uires::tree::TREE_UNLOCK_POPUP_SMOOTHIE
                                       : uires::tree::TREE_UNLOCK_POPUP_TIKI);
        startScreenSequence(uires::seq::SEQ_UNLOCK_POPUP);
    }
    // Fires once: the countdown ends below 0, where this test no longer passes.
    if (hintTimer >= 0) {
        hintTimer -= dt;
        if (hintTimer < 0)
            startScreenSequence(set && anyCompleted(*set) && set->kind != 0 ? uires::seq::SEQ_MAP_HINT_PLAYED
                                                                            : uires::seq::SEQ_MAP_HINT);
    }
    if (mapPulseButton)
        mapPulseButton->pulse = true;
    if (shakeTime > 0) {
        shakeTime -= dt;
        // Decays per update and not per millisecond; after ten updates about a third of the
        // strength is left.
        shakeStrength *= 0.9f;
    }
    // The next frame's shake offset is drawn here, not by the frame: drawing
    // takes no random numbers, so a run is the same however often it is drawn.
    shakeX = shakeTime > 0 ? frand(2 * shakeStrength) - shakeStrength : 0;
    shakeY = shakeTime > 0 ? frand(2 * shakeStrength) - shakeStrength : 0;
    // During an unlock the current button is left as it is.
    if (unlockStep == 0 && set)
        MapShared::currentButton = button(set->current);
    // The layout has twenty markers; those past the set's count are hidden.
    for (int i = 0; i < 20; ++i)
        if (UIwidget* marker = uiWidget(uires::wid::W_MAP_LEVEL_0 + i)) {
            marker->setVisible(i < count);
            if (UIwidgetI* face = i < count ? asImage(marker->firstChild) : nullptr)
                face->colour = 0xFFC0C0C0u;
        }
    // Covers 5% of the remaining way in each update: from 0 towards 1 it goes 0.05, 0.0975 and so
    // on, fast first and then ever slower.
    scroll = 0.95f * scroll + 0.05f * target;
    for (UIwidget* layer : layers_)
        scrollParallaxLayers(layer, scroll);
    setBox(wanderers[0], 244, 152, 665, 261, 0.5f);
    setBox(wanderers[1], 244, 152, 665, 261, 0.5f);
    setBox(wanderers[2], 244, 152, 665, 261, 0.5f);
    for (int i = 3; i < 8; ++i) {
        // Critters 3 to 7 take boxes 0 to 4.
        const float* b = kGroundBoxes[i - 3];
        setBox(wanderers[i], b[0], b[1], b[2], b[3], 1.0f);
    }
    // Set again in each update, so firework sounds stay at this volume while the map runs,
    // whatever they were set to elsewhere.
    for (QMWave* w : {distantPopSample, crackleSamples[0], crackleSamples[1]})
        if (w)
            w->volume = 0.15f;
    const int kind = set ? set->kind : 0;
    if (kind == 0) {
        advanceSun(dt);
        // On average one firework in a hundred updates.
        if (frand01() < 0.01f)
            mapFirework();
    } else if (kind == 2) {
        for (float& p : stripPhases)
            p += dt;
        for (float& p : bobPhases)
            p += dt;
    } else if (kind == 1) {
        updateClouds(dt);
        for (int i : kCrossers)
            crossers[i].update(ms);
    }
    updateScenery(dt);
    updateFx(dt);
    updatePops(dt);
    // Everything above goes on while the next screen takes over; the camera, the Escape key and
    // the buttons below do not.
    if (leaving)
        return;
    camera.position = Vec3{0, 7.5f, -28};
    camera.rotation = Matrix3::identity;
    if (uiInput && uiInput->popKey() == KeyEscape) {
        // Escape leaves without the snapshot and the shattering that EVL_MAP_BACK shows.
        switchSubGame(ScreenFrontend, nullptr, false);
        leaving = true;
        return;
    }
    // Cleared in each update, so a button has to name itself again through setPendingInfo to stay
    // pending.
    if (MapPanels::info)
        MapPanels::info->setPending(nullptr);
    // Goes to 0 at once when an unlock step begins, and back to 1 in a quarter of a second after
    // it ends.
    levelInfoFade = unlockStep != 0 ? 0 : std::min(1.0f, levelInfoFade + 4 * dt);
    // The map's own buttons and signs fade with the level information.
    UIwidget* faded[] = {uiTree(uires::tree::TREE_MAP_PREV),           uiTree(uires::tree::TREE_MAP_NEXT),
                         uiTree(uires::tree::TREE_MAP_PLAY),           uiTree(uires::tree::TREE_MAP_MONEY),
                         uiTree(uires::tree::TREE_MAP_CAMPAIGN_HINTS), uiTree(uires::tree::TREE_MAP_SIGNS)};
    // 256 stands for full, so a fade of 0.5 gives 128.
    const int alpha = static_cast<int>(256 * levelInfoFade);
    for (UIwidget* w : faded)
        if (w) {
            w->setVisible(levelInfoFade > 0);
            w->alpha = alpha;
        }
    const int shownCount = currentLevelSet ? currentLevelSet->count : 20;
    if (UIwidget* prev = uiTree(uires::tree::TREE_MAP_PREV))
        prev->setEnabled(viewIndex > 0);
    if (UIwidget* next = uiTree(uires::tree::TREE_MAP_NEXT))
        next->setEnabled(viewIndex < shownCount - 1);
    // The panel updates after the buttons and draws over them.
    if (UIwidget* panel = MapPanels::info ? MapPanels::info->parent : nullptr)
        if (uiMainRoot && panel->parent == uiMainRoot) {
            // Taking the panel off and adding it again moves it to the end of the root's children.
            uiMainRoot->removeChild(panel);
            uiMainRoot->addChild(panel);
        }
}

void MapMode::snapshotAndShatter()
{
    QMGraphics* g = QMGraphics::current();
    if (g && snapshotSprite) {
        // Paints the whole screen once more into the sprite. play and EVL_MAP_BACK call this
        // before clearUI, while the widgets are still there to be drawn.
        g->beginRenderToSprite(snapshotSprite);
        draw(g);
        g->endRenderToSprite();
        snapshotSprite->dirty = 1;
    }
    if (uiInput)
        shatterScreen(static_cast<float>(uiInput->cursorX), static_cast<float>(uiInput->cursorY));
}

void MapMode::play(bool alternate)
{
    LevelSetProgress* set = currentLevelSet;
    if (!set)
        return;
    startedWithAlternate = alternate;
    snapshotAndShatter();
    const int c = set->current;
    // True when the selected level has an unlocked successor, so it is an earlier level played
    // again. With 4 unlocked, playing 3 returns to 3; with 7 locked, playing 6 does not hold the
    // selection. The next enter reads this.
    replayKeepsSelection = c != set->count - 1 && !set->isLocked(c + 1);
    if (!replayKeepsSelection)
        set->current = set->firstUncompleted();
    LevelDef* def = set->level(set->current);
    if (!def)
        return;
    clearUI();
    switchSubGame(ScreenLevel, def, true);
    leaving = true;
}

int MapMode::onEvent(int id)
{
    if (leaving)
        return 0;
    // A button's celebration lasts until the map handles its next event.
    for (LevelButtonW* b : MapShared::buttons)
        if (b)
            b->celebrated = false;
    LevelSetProgress* set = currentLevelSet;
    if (id >= uires::evl::EVL_MAP_LEVEL_0 && id <= uires::evl::EVL_MAP_LEVEL_19) {
        const int level = id - uires::evl::EVL_MAP_LEVEL_0;
        // Refused while an unlock runs and for levels already selected, outside the set or locked.
        if (!set || unlockStep != 0 || level == set->current || level >= set->count || set->isLocked(level))
            return 0;
        set->current = level;
        // The view is moved later, by update, when the mouse is released.
        pendingClick = level;
        return 0;
    }
    switch (id) {
    case uires::evl::EVL_MAP_RELEASE:
        // Ends a hold begun with a step of -1: level clicks work again, and the hint follows half
        // a second later.
        hintTimer = 0.5f;
        unlockStep = 0;
        return 0;
    case uires::evl::EVL_MAP_TROPHY_CLOSED:
    case uires::evl::EVL_MAP_MILESTONE_CLOSED:
        for (LevelButtonW* b : MapShared::buttons)
            if (b)
                b->hovered = false;
        awardPopupState = 0;
        return 0;
    case uires::evl::EVL_MAP_PREV:
        if (!set)
            return 0;
        if (viewIndex > 0) {
            --viewIndex;
            // Skips levels that would show the same left end: with two levels completed, going
            // back from 4 gives 3 and then 0. With five completed it stops at 3.
            if (viewIndex >= set->completedPrefix() && viewIndex < 4)
                viewIndex = 0;
            // The selection follows only within the completed prefix; beyond it just the view
            // moves.
            if (viewIndex < set->completedPrefix())
                set->current = viewIndex;
        }
        return 0;
    case uires::evl::EVL_MAP_NEXT:
        if (!set)
            return 0;
        if (viewIndex < set->count - 1) {
            ++viewIndex;
            // The same skip at the right end: of 20 levels with five completed, going on from 15
            // gives 16 and then 19.
            if (viewIndex > set->completedPrefix() && viewIndex >= set->count - 4)
                viewIndex = set->count - 1;
            // A locked level can be looked at, but the selection stays where it was.
            if (!set->isLocked(viewIndex))
                set->current = viewIndex;
        }
        return 0;
    case uires::evl::EVL_MAP_PLAY: play(false); return 0;
    case uires::evl::EVL_MAP_PLAY_ALT: play(true); return 0;
    case uires::evl::EVL_MAP_BACK:
        snapshotAndShatter();
        clearUI();
        switchSubGame(ScreenFrontend, nullptr, true);
        leaving = true;
        return 0;
    case uires::evl::EVL_MAP_UNLOCK_CHECK:
        if (!set)
            return 0;
        // Nothing is unlocked yet, so the first level opens directly, and firstUnlockPending has
        // update show the popup after the rise.
        if (set->unlockedPrefix() == 0) {
            set->unlock(0);
            firstUnlockPending = true;
        } else if (unlockWanted()) {
            // stepUnlock carries the unlock on from here in the following updates.
            unlockStep = 1;
            hintTimer = 1.0f;
        }
        return 0;
    case uires::evl::EVL_MAP_SHAKE: shake(6, 0.5f); return 0;
    default: return 0;
    }
}

void MapMode::draw(QMGraphics* g)
{
    if (!g)
        return;
    const int kind = currentLevelSet ? currentLevelSet->kind : 0;
    // The offset comes from the last update, so drawing the same state twice gives the same
    // picture.
    const float dx = shakeTime > 0 ? shakeX : 0;
    const float dy = shakeTime > 0 ? shakeY : 0;
    g->setDepth(100);
    g->disableLighting();
    UIwidget* map = uiTree(uires::tree::TREE_MAP);
    if (layers_[0]) {
        // Placed before use, because the clouds below take their position from this layer's first
        // child.
        layers_[0]->place();
        layers_[0]->draw(g);
    }
    if (kind == 0)
        drawFireworkSea(g);
    if (kind == 1 && layers_[1]) {
        // The clouds and butterflies fly between the beach's first layer and the rest.
        const float far = layers_[0] && layers_[0]->firstChild ? layers_[0]->firstChild->absX : 0;
        drawClouds(g, far);
        UIwidget* c = layers_[1]->firstChild;
        drawTree(c, g);
        drawFlutterers(g);
        resetBlend(g);
        // Up to three more children are drawn over the butterflies; the loop ends early when the
        // layer has fewer.
        for (int i = 0; c && i < 3; ++i) {
            c = c->nextSibling;
            drawTree(c, g);
        }
    } else if (layers_[1]) {
        layers_[1]->draw(g);
    }
    // From here to the reverse move the shake applies: to the water and the two front layers, not
    // to the layers behind, the particles or the widgets.
    g->translate(dx, dy);
    if (kind == 2)
        drawWater(g);
    if (layers_[2])
        layers_[2]->draw(g);
    if (layers_[3]) {
        // The last layer is drawn twice, with foregroundPass telling its widgets which pass it is.
        // Depth is cleared in between, so that the first pass cannot hide the second.
        MapShared::foregroundPass = 1;
        layers_[3]->draw(g);
        g->clear(0xFF000000u, ClearDepth);
        MapShared::foregroundPass = 0;
        layers_[3]->draw(g);
    }
    // Must undo the shift exactly, or everything drawn later would shake as well.
    g->translate(-dx, -dy);
    // Only depth is cleared, not the picture, so what follows lands in front of all layers.
    g->clear(0xFF000000u, ClearDepth);
    // The map's three particle managers: the rising buttons' sparks, the
    // bursts and rising sparkles, and the current level's falling sparkles.
    for (ParticleMgrI* m : {puffParticles, gameParticles, mapParticles})
        if (m)
            m->draw(g);
    if (kind == 0) {
        drawWanderers(g);
        resetBlend(g);
    } else if (kind == 2) {
        drawFlutterers(g);
        resetBlend(g);
    } else if (kind == 1) {
        drawCrossers(g);
    }

    // enter put the map tree on the main root. It is hidden for this one call, so that the root
    // paints only the other trees, and shown again straight after.
    if (map)
        map->setVisible(false);
    if (uiMainRoot)
        uiMainRoot->draw(g);
    if (map)
        map->setVisible(true);
    drawEffectLayer(g, 7);
}

void MapMode::stackedTrees(std::vector<UIwidget*>& out) const
{
    // The map draws under the rest of the screen.
    UIwidget* map = uiTree(uires::tree::TREE_MAP);
    // Put in first and skipped in the walk over the root, so it appears once and at the bottom,
    // whether it is on the root or not.
    if (map)
        out.push_back(map);
    if (uiMainRoot)
        for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
            if (t != map)
                out.push_back(t);
}
