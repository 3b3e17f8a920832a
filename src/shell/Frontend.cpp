/*
 * Runs and draws the title screen around one shared hour. The frontclock functions turn that hour
 * into light and shadow figures; update() advances it while the clock runs and moves the scene,
 * and draw() paints from back to front with tints set in drawSky(). onEvent() takes the layout's
 * ids and has shatter() picture the old scene before the UI or the screen changes. Opening a page
 * stops the clock and parks the hour in FrontState::savedHour.
 */
#include "shell/Frontend.h"

#include <array>
#include <cmath>

#include "audio/QMSound.h"
#include "audio/QMWave.h"
#include "engine/QMInput.h"
#include "engine/Random.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"
#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "fx/Transitions.h"
#include "puzzle/GameManager.h"
#include "puzzle/Pop.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "shell/LoadedAssets.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "shell/ShellGlobals.h"
#include "state/Ambient.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "state/HighScores.h"
#include "state/PelnoraProfile.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/HelpW.h"
#include "widgets/PivotButtonW.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace frontclock {

namespace {
// The scene's own hour count: noon is 0, so the night is one run of hours.
int shiftedHour(float hour) { return (static_cast<int>(hour) + 12) % 24; }
float fractionOf(float hour) { return hour - std::floor(hour); }
} // namespace

float nightFactor(float hour)
{
    const int k = shiftedHour(hour);
    const float f = fractionOf(hour);
    if (k >= 6 && k <= 19)
        return 1.0f;
    if (k == 5)
        return f;
    if (k == 20)
        return 1.0f - f;
    return 0.0f;
}

float dayFactor(float hour)
{
    if (hour < 9.0f || hour >= 16.0f)
        return 0.0f;
    if (hour < 10.0f)
        return hour - 9.0f;
    if (hour < 15.0f)
        return 1.0f;
    return 1.0f - (hour - 15.0f);
}

int skyKeyHour(float hour)
{
    const int whole = static_cast<int>(std::floor(hour));
    // The added 24 keeps the key in 0 to 23 for a negative hour: -13 gives -1 after the first
    // remainder and 23 after the second. Hour 23 gives 35 and then 11.
    return ((whole + 12) % 24 + 24) % 24;
}

float advance(float hour, float dt, bool& moonRises, bool& sunRises)
{
    const int before = static_cast<int>(hour);
    // A day of 300 seconds makes 0.08 hours a second, so one hour takes 12.5 seconds. One second
    // on from 23.96 gives 24.04, which wraps to 0.04.
    hour += dt * 24.0f / kDayMinutes;
    while (hour >= 24.0f)
        hour -= 24.0f;
    const int after = static_cast<int>(hour);
    moonRises = before == 21 && after == 22;
    sunRises = before == 9 && after == 10;
    return hour;
}

// Splits the day into two spans, 16:00 to 10:00 and 10:00 to 16:00, and lets l run from 0 to 1
// through each. Both begin and end at skew 0 and squash 0.65, so the shadow does not jump where
// they meet.
Shadow shadowAt(float hour)
{
    const int h = shiftedHour(hour);
    const float f = fractionOf(hour);
    bool midday = false;
    float l;
    if (h >= 4 && h <= 21) {
        l = (f + h - 4) / 18.0f;
    } else {
        int m = h - 22;
        if (m < 0)
            m += 24;
        l = (f + m) / 6.0f;
        midday = true;
    }
    // Both terms peak in the middle of the span, skew at 1 and squash at 0.5. At 13:00 that gives
    // skew 0.125 and squash 0.6125; at 1:00 it gives 0.25 and 0.575.
    const float skewTerm = l <= 0.5f ? 2 * l : 1 - 2 * (l - 0.5f);
    const float squashTerm = l <= 0.5f ? l : 1 - l;
    Shadow s{};
    s.skew = skewTerm * (midday ? 0.125f : 0.25f);
    s.squash = 0.65f - (midday ? 0.075f : 0.15f) * squashTerm;
    if (hour >= 17.0f || hour < 5.0f)
        s.strength = 1.0f;
    else if (hour < 7.0f)
        s.strength = 0.75f + (7.0f - hour) / 8.0f;
    else if (hour >= 15.0f)
        s.strength = 0.75f + (hour - 15.0f) / 8.0f;
    else
        s.strength = 0.75f;
    // Strength runs from 0.75 to 1, so the reference runs from 16 to 64; at 6:00 they are 0.875
    // and 40. A fainter shadow needs a lower reference to pass the alpha test.
    s.alphaRef = static_cast<int>((s.strength - 0.75f) * 192.0f + 16.0f);
    return s;
}

// Truncates after every pass: 255 at strength 1 goes 191, 143, 107, 80. castShadow() repeats the
// same steps on queued quads, so a change here belongs there too.
int shadowAlpha(int alpha, float strength)
{
    // The four corner passes each scale the alpha: the shadows fade deeper
    // than one pass would, which is how they are meant to look.
    for (int corner = 0; corner < 4; ++corner)
        alpha = static_cast<int>(alpha * 0.75f * strength);
    return alpha;
}

} // namespace frontclock

namespace {

constexpr float kFov = 0.5235834f;

// The ids the layout sends to this screen.
enum FrontEvent : int {
    Restart = 14,
    MapFruit = 52,
    MapFirework = 53,
    Volcano = 55,
    Options = 57,
    PageA = 58,
    MapTiki = 59,
    SwingPostA = 60,
    SwingPostB = 61,
    SplashA = 62,
    SplashB = 63,
    Profiles = 66,
    PageB = 67,
    ToggleMute = 119,
    ToggleFullScreen = 120,
    OptionsAccepted = 121,
    OptionsCancelled = 122,
    CreditsHide = 123,
    CreditsShow = 124,
    Quit = 128,
    PageClosed = 129,
    HelpClosed = 251,
};

UIwidget* treeRoot(int t) { return uiResources ? uiResources->widgetTrees.get(t) : nullptr; }

QMSprite* image(int i) { return uiResources ? uiResources->images.get(i) : nullptr; }

void setImageWidgetsColour(UIwidget* w, uint32_t colour)
{
    if (!w)
        return;
    if (UIwidgetI* i = asImage(w))
        i->colour = colour;
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        setImageWidgetsColour(c, colour);
}

void setColour(UIwidget* w, uint32_t colour)
{
    if (UIwidgetI* i = asImage(w))
        i->colour = colour;
}

// Mixes the four bytes one by one, alpha included, so no channel carries into its neighbour. With
// t 0.25, 100 and 200 give 125. Keep t in 0 to 1, or the mask may wrap a byte that has left its
// range.
uint32_t lerpColour(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        const int c = static_cast<int>(ca + (cb - ca) * t);
        out |= static_cast<uint32_t>(c & 0xFF) << shift;
    }
    return out;
}

// The six sky colours of the hour; each slot fills two words of the table.
using SkySlots = std::array<uint32_t, 6>;
SkySlots skySlots()
{
    SkySlots c{};
    for (int s = 0; s < 6; ++s)
        c[s] = skyColours[2 * s];
    return c;
}

// The screen's crossers 1 to 5 are the scenery's first five records; the
// campaign map walks the last two.
Crosser& crosser(int k) { return crossers[k - 1]; }

UIwidget* secondChild(UIwidget* w) { return w && w->firstChild ? w->firstChild->nextSibling : nullptr; }

void drawIfAttached(UIwidget* w, QMGraphics* g)
{
    if (w && w->parent)
        w->draw(g);
}

struct EmitterRow {
    SampleId sample;
    int burstMin, burstExtra;
    float insideBase, insideExtra, betweenBase, betweenExtra, volMin, volMax, pitchMin, pitchMax;
    bool pan;
};

// The waves must stay in the first row: enter() zeroes the countdown of that row's emitter alone,
// and the others keep the one addAmbientEmitter() gave them.
constexpr EmitterRow kEmitters[] = {
    {SfxBeachWaves, 1, 0, 0, 0, -1.5f, 1, 0.5f, 1, 0.9f, 1.1f, false},
    {SfxSeagull, 1, 0, 0, 0, 5, 10, 1, 1, 0.9f, 1.1f, true},
    {SfxSeagull, 1, 0, 0, 0, 4, 11, 0.5f, 0.75f, 0.9f, 1.1f, true},
    {SfxSeagull, 1, 1, 0, 0, 6, 12, 0.25f, 0.5f, 0.9f, 1.1f, true},
    {SfxChirp2, 1, 0, 0, 0, 4, 12, 0.25f, 0.5f, 1, 1, true},
    {SfxChirp3, 1, 0, 0, 0, 6, 16, 0.25f, 0.5f, 1, 1, true},
    {SfxChirpShort2, 4, 3, 0, 0, 5, 25, 0.25f, 0.5f, 1, 1, true},
    {SfxTweet1, 2, 0, 0, 0, 10, 20, 0.25f, 0.5f, 1, 1, true},
};

// The shadow callback's view of the hour and the renderer's scale.
struct ShadowPass {
    frontclock::Shadow shadow;
    float xScale, yScale;
};

// Turns a queued quad into its own shadow in place: RGB becomes black, alpha fades over the four
// corners, and the corners are sheared and pressed toward the baseline.
void castShadow(const ShadowPass& pass, QMGraphics::QueueNode& q)
{
    float* xs[4] = {&q.x0, &q.x1, &q.x2, &q.x3};
    float* ys[4] = {&q.y0, &q.y1, &q.y2, &q.y3};
    int alpha = static_cast<int>(q.colour >> 24);
    for (int corner = 0; corner < 4; ++corner) {
        alpha = static_cast<int>(alpha * 0.75f * pass.shadow.strength);
        q.colour = static_cast<uint32_t>(alpha) << 24;
        // The corner's height above the baseline, taken before the corner moves because both
        // shifts need it. At 13:00 a height of 100 moves the corner down 61.25 and, with equal
        // scales, 12.5 sideways. A corner on the baseline stays put, which keeps the shadow joined
        // to the post's foot.
        const float c = FrontState::shadowBaseline * pass.yScale - *ys[corner];
        *xs[corner] += (pass.xScale / pass.yScale) * pass.shadow.skew * c;
        *ys[corner] += pass.shadow.squash * c;
    }
}

} // namespace

Frontend::Frontend()
{
    camera.fov = kFov;
    camera.zNear = 8.0f;
    FrontState::hour = GlobalSettings::tod;
}

ShapeSet* Frontend::fadeOutShape() { return circleShape; }

ShapeSet* Frontend::fadeInShape() { return circleShape; }

void Frontend::onPause() { EditVolumeW::releaseHeld(); }

void Frontend::setSkyForHour(float hour)
{
    while (hour < 0)
        hour += 24.0f;
    while (hour >= 24.0f)
        hour -= 24.0f;
    FrontState::hour = hour;
    if (hour >= 21.0f || hour < 8.0f) {
        setSunPath(0, 50, -64, 140, 238, 2, 137.5f, 200, 330);
        float progress = hour - 21.0f;
        if (progress < 0)
            progress += 24.0f;
        // A clock hour lasts 12.5 seconds, so hours since 21:00 convert to seconds along the path:
        // 2:00 gives -19, wraps to 5 and becomes 62.5. The 11 hours up to 8:00 make the 137.5
        // passed above.
        sunState.elapsed = progress * 12.5f;
    } else if (hour >= 10.0f && hour < 15.0f) {
        setSunPath(1, 50, -64, 140, 238, 0.5f, 62.5f, 200, 330);
        sunState.elapsed = (hour - 10.0f) * 12.5f;
    } else {
        setSunPath(1, -500, -500, -500, -500, 0.5f, 0.1f, 200, 330);
    }
    // In their day hours the flutterers leave the scene at once; they come
    // back by themselves (at night they fly down and away instead).
    if (hour >= 8.0f && hour <= 18.0f)
        for (Flutterer& f : flutterers)
            f.flying = 0;
    advanceSun(0);
}

void Frontend::configureScenery(int mode)
{
    for (Flutterer& f : flutterers) {
        f.boxX = -128;
        f.boxY = mode == 1 ? 250 : 200;
        f.boxW = 928;
        f.boxH = mode == 1 ? 300 : 250;
        f.scale = mode == 0 ? 1.5f : 1.0f;
    }
    for (int i = 0; i < 8; ++i) {
        const float lo = i < 3 ? 0.0f : 256.0f;
        const float hi = i < 3 ? 256.0f : 512.0f;
        Wanderer& w = wanderers[i];
        w.box[0] = w.box[1] = lo;
        w.box[2] = w.box[3] = hi;
        w.speedFactor = 0.5f;
    }
    // Keep this after the loops, so that the critters are set up with the boxes, scales and speeds
    // of the new mode.
    initScenery();
}

void Frontend::enter(void*)
{
    stopAmbientEmitters();
    bool first = true;
    for (const EmitterRow& r : kEmitters) {
        AmbientEmitter* e =
            addAmbientEmitter(sample(r.sample), r.burstMin, r.burstExtra, r.insideBase, r.insideExtra, r.betweenBase,
                              r.betweenExtra, r.volMin, r.volMax, r.pitchMin, r.pitchMax, r.pan);
        if (first && e)
            e->countdown = 0;
        first = false;
    }
    FrontState::clockRunning = true;
    initClouds();
    if (uiResources)
        if (UIwidgetT* name =
                asText(uiResources->findWidget(tree::TREE_PROFILE_SUMMARY_COPY, wid::W_SUMMARY_COPY_NAME)))
            name->setTextRaw(hasCurrentProfile() ? currentProfileObject()->name() : u"", true);
    sceneryTargetCounts[2] = 12;
    for (int k = 1; k <= 5; ++k)
        crosser(k).reset(irand(2) == 1);
    MapMode::replayKeepsSelection = false;
    initScenery();
    // Quit leaves closing_ set, and update() and onEvent() return early on it, so a new visit must
    // clear it.
    closing_ = false;
    leaving = false;
    if (gameHost)
        gameHost->setClearColour(0xFF8080FFu);
    // toMap() stored the hour on the way to the map, so it is taken back here; from the profile or
    // volcano screen the hour stands as it is. This has to precede setSkyForHour(), which builds
    // the sun or moon path from the hour chosen.
    switch (previousSubGame()) {
    case ScreenMap: FrontState::hour = FrontState::savedHour; break;
    case ScreenProfile:
    case ScreenVolcano: break;
    default: playMusic(LoadedAssets::music[MusicPlinky], true, false, true, false); break;
    }
    startScreenSequence(seq::SEQ_FRONT_ENTER);
    configureScenery(1);
    initScenery();
    setSkyForHour(FrontState::hour);
    if (PelnoraProfile* p = currentProfile())
        p->refreshUnlocks(false);
}

void Frontend::resetFourCrossers()
{
    for (int k : {1, 5, 2, 4})
        crosser(k).reset(irand(2) == 1);
}

// Copies the crossers' state into image widgets. near[i] is the tree that shows crosser i + 1,
// picked by comparing y values; every branch hands out the three trees once, so no two crossers
// share a widget. With y of 10, 20 and 30, crossers 1, 2 and 3 get A, B and C.
void Frontend::placeCrossers()
{
    const float y1 = crosser(1).y, y2 = crosser(2).y, y3 = crosser(3).y;
    int near[3];
    if (y1 < y2) {
        if (y2 < y3)
            near[0] = tree::TREE_CROSSER_NEAR_A, near[1] = tree::TREE_CROSSER_NEAR_B,
            near[2] = tree::TREE_CROSSER_NEAR_C;
        else
            near[0] = tree::TREE_CROSSER_NEAR_A, near[1] = tree::TREE_CROSSER_NEAR_C,
            near[2] = tree::TREE_CROSSER_NEAR_B;
    } else if (y1 < y3) {
        near[0] = tree::TREE_CROSSER_NEAR_B, near[1] = tree::TREE_CROSSER_NEAR_A, near[2] = tree::TREE_CROSSER_NEAR_C;
    } else {
        near[0] = tree::TREE_CROSSER_NEAR_B, near[1] = tree::TREE_CROSSER_NEAR_C, near[2] = tree::TREE_CROSSER_NEAR_A;
    }
    auto place = [](int t, const Crosser& c, float size) {
        UIwidgetI* w = asImage(treeRoot(t));
        // The frame is added to the first rectangle's id, so the crosser rectangles must keep
        // consecutive ids in frame order. If the widget or the rectangle is missing, the widget
        // keeps its old picture and place.
        const UIrect* r = uiResources ? uiResources->rects.get(rect::RECT_CROSSER_0 + c.frame) : nullptr;
        if (!w || !r)
            return;
        w->x = c.x;
        w->y = c.y;
        w->sourceRect = *r;
        w->w = r->w * size;
        w->h = r->h * size;
    };
    for (int i = 0; i < 3; ++i)
        place(near[i], crosser(i + 1), 1.0f);
    place(tree::TREE_CROSSER_FAR_4, crosser(4), 0.5f);
    place(tree::TREE_CROSSER_FAR_5, crosser(5), 0.5f);
}

// The three level-set signs call until their set's first level is done, the
// volcano sign until every earned unlock has been announced.
static void showSignHints()
{
    PelnoraProfile* p = currentProfile();
    // The same set numbers as in the toMap() calls of onEvent(); change both together. With no
    // profile the signs do not call.
    const int sets[3] = {1, 0, 2}; // fruit, firework, tiki: the signs' order
    for (int i = 0; i < 3; ++i)
        if (signButtons[i])
            signButtons[i]->attention = p && !p->set(sets[i]).isCompleted(0);
    if (signButtons[3])
        signButtons[3]->attention = p && !p->allUnlocksAnnounced();
}

void Frontend::update(int ms)
{
    const float dt = ms * 0.001f;
    const float hour = FrontState::hour;
    const float n = frontclock::nightFactor(hour), d = frontclock::dayFactor(hour);
    if (QMWave* gull = sample(SfxSeagull))
        gull->volume = 0.1f * n;
    approachVolume(dt, sample(SfxBeachWaves), 0.25f);
    approachVolume(dt, sample(SfxSeagull), 0.1f);
    approachVolume(dt, sample(SfxChirp1), 0.25f);
    approachVolume(dt, sample(SfxChirp2), 0.125f + 0.25f * d);
    approachVolume(dt, sample(SfxChirp3), 0.125f + 0.25f * d);
    approachVolume(dt, sample(SfxChirpShort2), 0.05f + 0.1f * d);
    approachVolume(dt, sample(SfxTweet1), 0.125f + 0.25f * d);
    showSignHints();
    camera.fov = kFov;
    camera.zNear = 8.0f;
    // With a page open the clock is stopped: hour, sun and clouds stand still, and the hour shown
    // behind the page is not written to tod. A new path is set before advanceSun(), so this step
    // already moves along it.
    if (FrontState::clockRunning) {
        bool moon = false, sun = false;
        FrontState::hour = frontclock::advance(FrontState::hour, dt, moon, sun);
        GlobalSettings::tod = FrontState::hour;
        if (moon)
            setSunPath(0, 50, -64, 140, 238, 2, 137.5f, 200, 330);
        if (sun)
            setSunPath(1, 50, -64, 140, 238, 0.5f, 62.5f, 200, 330);
        advanceSun(dt);
        updateClouds(dt);
    }
    // After Quit the sound levels and the clock above still run, while input, critters and effects
    // stop here.
    if (closing_)
        return;
    camera.position = Vec3{0.0f, 7.5f, -28.0f};
    camera.rotation = Matrix3::identity;
    const int key = uiInput ? uiInput->popKey() : 0;
    if (imageShards)
        imageShards->update(dt);
    if (key == 32)
        startScreenSequence(seq::SEQ_FRONT_OPEN);
    else if (key == 16 && FrontState::clockRunning && uiContext)
        uiContext->runEventList(evl::EVL_FRONT_PAGE_A);
    if (QMWave* pop = sample(SfxDistantPop))
        pop->volume = 0.15f;
    for (int k = 1; k <= 5; ++k)
        crosser(k).update(ms);
    for (int k = 1; k <= 3; ++k)
        crosser(k).flee();
    // Comes after the moves and flee(), so the widgets show this step's positions.
    placeCrossers();
    updateScenery(dt);
    updateFx(dt);
    updatePops(dt);
}

void Frontend::drawSky(QMGraphics* g)
{
    const float hour = FrontState::hour;
    computeSkyColours(frontclock::skyKeyHour(hour), hour - std::floor(hour));
    const SkySlots c = skySlots();
    QMSprite* left = image(img::IMG_SKY_LEFT);
    QMSprite* right = image(img::IMG_SKY_RIGHT);
    // Three bands cover a height of 600, and v is y / 600, so the image is stretched evenly. A
    // band's bottom colour is the top colour of the band below, which leaves no edge at 200 or
    // 300.
    struct Band {
        float y0, y1, v0, v1;
        int top, bottom;
    } bands[] = {{0, 200, 0, 1.0f / 3, 0, 1}, {200, 300, 1.0f / 3, 0.5f, 1, 2}, {300, 600, 0.5f, 1, 2, 3}};
    for (const Band& b : bands) {
        const Colour colours[4] = {c[b.top], c[b.top], c[b.bottom], c[b.bottom]};
        struct Half {
            QMSprite* s;
            float x0, x1;
        } halves[] = {{left, 0, 533}, {right, 533, 800}};
        for (const Half& h : halves) {
            if (!h.s)
                continue;
            const float th = static_cast<float>(h.s->height);
            const UIrect src{0, b.v0 * th, static_cast<float>(h.s->width), (b.v1 - b.v0) * th};
            g->drawSpriteRectSubColours(h.s, colours, UIrect{h.x0, b.y0, h.x1 - h.x0, b.y1 - b.y0}, src);
        }
    }
    // Tints are stored in the widgets, so they have to be set before draw() paints the main tree.
    setColour(treeRoot(tree::TREE_FRONT_SEA_A), c[2]);
    setColour(treeRoot(tree::TREE_FRONT_SEA_B), c[2]);
    setImageWidgetsColour(treeRoot(tree::TREE_LEAVES_A), c[1]);
    setImageWidgetsColour(treeRoot(tree::TREE_LEAVES_B), c[1]);
    setImageWidgetsColour(secondChild(treeRoot(tree::TREE_FRONT_CLOCK)), c[1]);
    setColour(treeRoot(tree::TREE_CROSSER_FAR_5), c[1]);
    setColour(treeRoot(tree::TREE_CROSSER_FAR_4), c[1]);
    for (int t : {tree::TREE_CROSSER_NEAR_A, tree::TREE_CROSSER_NEAR_B, tree::TREE_CROSSER_NEAR_C})
        setColour(treeRoot(t), c[3]);
    setColour(treeRoot(tree::TREE_FRONT_HILLS), lerpColour(c[2], c[3], 0.4f));
    drawClouds(g, 0);
    drawSun(g);
    drawSunReflection(g);
    g->setBlendMode(0x10);
    g->setBlendMode(8);
    const float n = frontclock::nightFactor(hour);
    if (n > 0)
        drawGulls(g, n);
}

// Casts the posts' shadows first and then paints the posts over them. The first child of each post
// is cast alone, then the post with that child hidden, so the child is not cast twice. draw() hid
// both posts from the main tree; here they are made visible again.
void Frontend::drawShadowedPosts(QMGraphics* g)
{
    UIwidget* posts[2] = {treeRoot(tree::TREE_SIGNPOST_A), treeRoot(tree::TREE_SIGNPOST_B)};
    if (!posts[0] || !posts[0]->parent)
        return;
    const ShadowPass pass{frontclock::shadowAt(FrontState::hour), g->baseScaleX, g->baseScaleY};
    // The shadows of what `w` draws fall from the bottom of its sign post.
    auto shadowed = [&](UIwidget* w, const UIwidget* post) {
        // The second shadow loop may pass a null post; this test returns before post is read.
        if (!w)
            return;
        w->draw(g);
        // castShadow() reads the baseline, so it is set before the queue is walked; the flush then
        // paints the moved quads.
        FrontState::shadowBaseline = post->absY + post->h;
        g->setAlphaTest(AlphaTestGreater, pass.shadow.alphaRef);
        g->forEachQueued([&](QMGraphics*, QMGraphics::QueueNode* q) { castShadow(pass, *q); });
        g->flushDepthQueue();
    };
    for (UIwidget* p : posts)
        if (p)
            p->setVisible(true);
    pivotSignDepthPass = false;
    g->clear(0xFF000000u, ClearDepth);
    g->setAlphaTest(AlphaTestGreater, 64);
    g->setDepthMode(2);
    g->depthQueueEnabled = 1;
    for (UIwidget* p : posts)
        if (p)
            shadowed(p->firstChild, p);
    g->setAlphaTest(1, 128);
    for (UIwidget* p : posts)
        if (p && p->firstChild)
            p->firstChild->setVisible(false);
    for (UIwidget* p : posts)
        shadowed(p, p);
    // The queue and depth settings are undone before the posts are painted, or their quads would
    // wait in the queue instead of being drawn.
    g->setDepthMode(4);
    g->setAlphaTest(1, 128);
    g->depthQueueEnabled = 0;
    pivotSignDepthPass = true;
    for (UIwidget* p : posts)
        if (p && p->firstChild)
            p->firstChild->setVisible(true);
    for (UIwidget* p : posts)
        if (p)
            p->draw(g);
}

void Frontend::draw(QMGraphics* g)
{
    g->setDepth(100);
    g->disableLighting();
    UIwidget* clockTree = treeRoot(tree::TREE_FRONT_CLOCK);
    if (UIwidget* second = secondChild(clockTree))
        second->setVisible(false);
    if (FrontState::clockRunning) {
        if (clockTree) {
            clockTree->place();
            clockTree->draw(g);
        }
        drawSky(g);
    }
    // The occluder writes depth only, so the far crossers pass behind it.
    g->clear(0xFF000000u, ClearDepth);
    if (QMSprite* occluder = image(img::IMG_OCCLUDER)) {
        const UIrect* src = uiResources->rects.get(rect::RECT_OCCLUDER);
        // The blend mode belongs to the sprite and outlasts this draw, so it is saved and put
        // back, even when the rectangle is missing.
        const int blend = occluder->blendMode;
        occluder->blendMode = 2;
        if (src)
            g->drawSpriteRectSubColour(occluder, 0x40000000u, UIrect{210, 0, 313, 600}, *src);
        occluder->blendMode = blend;
    }
    g->setDepthMode(2);
    UIwidget* far[2] = {treeRoot(tree::TREE_CROSSER_FAR_5), treeRoot(tree::TREE_CROSSER_FAR_4)};
    for (UIwidget* w : far)
        if (w)
            w->draw(g);
    g->setDepthMode(4);
    g->setBlendMode(0x10);
    g->setBlendMode(8);
    // Hidden so that the main tree passes over them: the far crossers have just been painted, and
    // drawShadowedPosts() paints the posts later.
    UIwidget* posts[2] = {treeRoot(tree::TREE_SIGNPOST_A), treeRoot(tree::TREE_SIGNPOST_B)};
    for (UIwidget* w : posts)
        if (w)
            w->flags &= ~UIwidget::FlagVisible;
    for (UIwidget* w : far)
        if (w)
            w->flags &= ~UIwidget::FlagVisible;
    UIwidget* copy = treeRoot(tree::TREE_PROFILE_SUMMARY_COPY);
    UIwidget* page = treeRoot(tree::TREE_FRONT_PAGE);
    // With the clock running, the critters go over the main tree and the summary copy on top. With
    // a page open, the page lies under the flutterers and the rest of the tree over them, and no
    // glows or wanderers are drawn.
    if (FrontState::clockRunning) {
        if (copy)
            copy->flags &= ~UIwidget::FlagVisible;
        if (uiMainRoot)
            uiMainRoot->draw(g);
        drawQueuedGlows(g);
        g->setBlendMode(0x10);
        g->setBlendMode(8);
        drawFlutterers(g);
        drawWanderers(g);
        g->setBlendMode(0x10);
        g->setBlendMode(8);
        if (copy && copy->parent) {
            copy->flags |= UIwidget::FlagVisible;
            copy->draw(g);
        }
    } else {
        if (page)
            page->draw(g);
        drawFlutterers(g);
        if (page)
            page->flags &= ~UIwidget::FlagVisible;
        if (uiMainRoot)
            uiMainRoot->draw(g);
        if (page && page->parent)
            page->flags |= UIwidget::FlagVisible;
    }
    g->setBlendMode(0x10);
    g->setBlendMode(8);
    for (UIwidget* w : far)
        if (w)
            w->flags |= UIwidget::FlagVisible;
    drawShadowedPosts(g);
    for (int t : {tree::TREE_FRONT_PALMS_A, tree::TREE_FRONT_PALMS_B}) {
        UIwidget* w = treeRoot(t);
        // With the clock stopped drawSky() does not run in this frame, so the palms take the
        // colours the table last held.
        setColour(w, skySlots()[3]);
        drawIfAttached(w, g);
    }
    drawEffectLayer(g, 7);
    if (lavaParticles)
        lavaParticles->draw(g);
    if (sparkleParticles)
        sparkleParticles->draw(g);
    drawEffectLayer(g, 6);
    if (imageShards)
        imageShards->draw(g);
    if (puffParticles)
        puffParticles->draw(g);
}

// Has to be called before the UI or the hour changes, so that the snapshot holds the old picture.
// Without a renderer or a snapshot sprite it does nothing, and the caller's change goes on without
// shards.
void Frontend::shatter()
{
    QMGraphics* g = QMGraphics::current();
    if (!g || !snapshotSprite || snapshotting_)
        return;
    snapshotting_ = true;
    snapshotSprite->depthTarget = 1;
    g->beginRenderToSprite(snapshotSprite);
    draw(g);
    g->endRenderToSprite();
    snapshotSprite->dirty = 1;
    snapshotting_ = false;
    float x = gameWidth() / 2.0f, y = gameHeight() / 2.0f;
    cursorPosition(x, y);
    shatterScreen(x, y);
}

int Frontend::onEvent(int id)
{
    if (closing_)
        return 0;
    auto toMap = [this](int set) {
        shatter();
        // enter() reads this when the player comes back from the map. Without a profile the map is
        // opened with a null set.
        FrontState::savedHour = FrontState::hour;
        PelnoraProfile* p = currentProfile();
        switchSubGame(ScreenMap, p ? &p->set(set) : nullptr, true);
    };
    auto stopClockFor = [this](int sequence) {
        shatter();
        clearUI();
        startScreenSequence(sequence);
        // Saved before setSkyForHour() overwrites the hour with 23; otherwise closing the options
        // at 14.5 would bring back 23.
        FrontState::savedHour = FrontState::hour;
        FrontState::clockRunning = false;
        setSkyForHour(23.0f);
    };
    auto reopen = [this](float hour) {
        shatter();
        clearUI();
        startScreenSequence(seq::SEQ_FRONT_OPEN);
        resetFourCrossers();
        FrontState::clockRunning = true;
        setSkyForHour(hour);
        // The options page switched the critters to mode 0; this brings back the open scene's
        // boxes.
        configureScenery(1);
    };
    switch (id) {
    case Restart:
        shatter();
        playSfx(sample(SfxSmashGlass), false, 1.0f, 1.0f);
        clearUI();
        startScreenSequence(seq::SEQ_FRONT_ENTER);
        if (uiSequencePlayer)
            uiSequencePlayer->advance(0);
        break;
    case MapFruit: toMap(1); break;
    case MapFirework: toMap(0); break;
    case MapTiki: toMap(2); break;
    case Volcano:
        shatter();
        switchSubGame(ScreenVolcano, nullptr, true);
        break;
    case Profiles:
        shatter();
        switchSubGame(ScreenProfile, nullptr, true);
        break;
    case Options:
        // Taken before the page can change a setting, since cancelling calls undoOptionsChanges();
        // accepting goes straight to reopen().
        Settings::backup();
        stopClockFor(seq::SEQ_FRONT_OPTIONS);
        configureScenery(0);
        break;
    case PageA: stopClockFor(seq::SEQ_FRONT_PAGE_A); break;
    case PageB: stopClockFor(seq::SEQ_FRONT_PAGE_B); break;
    case OptionsCancelled:
        undoOptionsChanges();
        reopen(FrontState::savedHour);
        break;
    case OptionsAccepted: reopen(FrontState::savedHour); break;
    case ToggleMute: QMSound::setMuted(!QMSound::isMuted()); break;
    case ToggleFullScreen: WinShell::requestFullScreenToggle(); break;
    case CreditsHide:
    case CreditsShow:
        if (creditsScroller)
            creditsScroller->restart(id == CreditsShow);
        break;
    case Quit:
        WinShell::requestQuit();
        closing_ = true;
        break;
    case PageClosed:
    case HelpClosed: {
        shatter();
        clearUI();
        resetFourCrossers();
        startScreenSequence(seq::SEQ_FRONT_OPEN);
        FrontState::clockRunning = true;
        break;
    }
    case SwingPostA:
    case SwingPostB: {
        // The first four signs hang on the first post, the other three on the second.
        for (int i = id == SwingPostA ? 0 : 4; i < (id == SwingPostA ? 4 : 7); ++i)
            if (signButtons[i]) {
                signButtons[i]->swingAmount = 1;
                // A random phase for each sign keeps them from swinging in step.
                signButtons[i]->swingPhase = frand(1);
            }
        UIwidget* post = treeRoot(id == SwingPostA ? tree::TREE_SIGNPOST_A : tree::TREE_SIGNPOST_B);
        // The splash is centred on the first child: absX 100 and w 60 give x 130.
        if (post && post->firstChild)
            spawnSplash(post->firstChild->absX + post->firstChild->w / 2, 570, 1, 1);
        break;
    }
    case SplashA:
        if (UIwidget* w = treeRoot(tree::TREE_SPARKLES_A))
            spawnSplash(w->absX + w->w / 2, 270, 2, 7);
        break;
    case SplashB:
        if (UIwidget* w = treeRoot(tree::TREE_SPARKLES_B))
            spawnSplash(w->absX + w->w / 2, 420, 1, 2);
        break;
    default: helpScreenEvent(id); break;
    }
    return 0;
}
