/*
 * Animates the backdrop: sky colours by the hour, drifting clouds, a sun or moon with its rippling
 * reflection, and small creatures that wander, flutter, cross or follow spline graphs. The state
 * sits in globals that the set-up, step and draw functions share. computeSkyColours has to run
 * before drawClouds, which tints with its result, and setSunPath before the sun is advanced or
 * drawn. initScenery makes the spline trackers; updateScenery then starts idle ones or asks
 * surplus ones to leave until the active counts meet the target counts. Clouds, sun and crossers
 * are stepped by separate calls, not by updateScenery.
 */
#include "fx/Scenery.h"

#include <algorithm>
#include <cmath>

#include "engine/QMInput.h"
#include "engine/Random.h"
#include "fx/FxGlobals.h"
#include "fx/FxUi.h"
#include "fx/Spline.h"
#include "render/Colour.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"

// Six slots, each stored twice: slot s fills entries 2s and 2s + 1.
uint32_t skyColours[12] = {};
CloudRecord cloudRecords[6];
SunState sunState;
Wanderer wanderers[8];
Flutterer flutterers[8];
Crosser crossers[7];
// Owned here, from initScenery to destroyCreatures. updateScenery reorders the crabs by height, so
// an index does not stay with one crab.
Crab* crabs[24] = {};
Gull* birdsGulls[24] = {};
Gull* febirdsGulls[24] = {};
// Index 0 counts the crabs, 1 birdsGulls and 2 febirdsGulls; sceneryTargetCounts uses the same
// order.
int sceneryActiveCounts[3] = {};

namespace {

float rnd1() { return frand01(); }
// floor keeps the result in 0..1 for negative input too: -0.25 gives 0.75, where a cast to int
// would give -0.25.
float frac(float v) { return v - std::floor(v); }
// Rises to 0.5 at the middle and falls back, so callers that want a 0..1 wave double it.
float tri(float f) { return f <= 0.5f ? f : 1.0f - f; }

// Intensity, red, green, blue for hours 0..12, six slots each; the afternoon
// mirrors the morning about noon.
const float kSkyKeys[13][6][4] = {
    {{1, 1, 1, 1}, {1, 0.6f, 0.6f, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 0.75f, 0.75f, 0.75f}},
    {{1, 0.96f, 0.96f, 0.96f},
     {1, 0.96f, 0.96f, 0.96f},
     {0.98f, 1, 1, 1},
     {0.98f, 1, 1, 1},
     {0.98f, 1, 1, 1},
     {0.98f, 0.75f, 0.75f, 0.75f}},
    {{1, 0.92f, 0.92f, 0.92f},
     {1, 0.92f, 0.92f, 0.92f},
     {0.96f, 1, 1, 1},
     {0.96f, 1, 1, 1},
     {0.96f, 1, 1, 1},
     {0.96f, 0.75f, 0.75f, 0.75f}},
    {{1, 0.88f, 0.88f, 0.88f},
     {1, 0.88f, 0.88f, 0.88f},
     {0.94f, 1, 1, 1},
     {0.94f, 1, 1, 1},
     {0.94f, 1, 1, 1},
     {0.94f, 0.75f, 0.75f, 0.75f}},
    {{1, 0.84f, 0.84f, 0.8f},
     {1, 0.84f, 0.84f, 0.8f},
     {0.92f, 1, 1, 1},
     {0.92f, 1, 1, 1},
     {0.92f, 1, 1, 1},
     {0.92f, 0.75f, 0.75f, 0.75f}},
    {{1, 0.8f, 0.8f, 0.8f},
     {1, 0.8f, 0.8f, 0.8f},
     {0.9f, 1, 1, 1},
     {0.9f, 1, 1, 1},
     {0.9f, 1, 1, 1},
     {0.9f, 0.75f, 0.75f, 0.75f}},
    {{1, 0.4f, 0.4f, 0.8f},
     {1, 0.8f, 0.8f, 0.4f},
     {0.7f, 1, 1, 1},
     {0.7f, 1, 1, 1},
     {0.7f, 1, 1, 1},
     {0.7f, 0.8f, 0.8f, 0.4f}},
    {{1, 0.6f, 0.4f, 0.8f},
     {0.9f, 0.8f, 0.4f, 0.4f},
     {0.4f, 1, 1, 1},
     {0.6f, 1, 1, 1},
     {0.4f, 1, 1, 1},
     {0.7f, 1, 0.4f, 0.4f}},
    {{0.6f, 0.4f, 0.4f, 0.8f},
     {0.6f, 0.8f, 0.8f, 0.4f},
     {0.3f, 1, 1, 1},
     {0.5f, 1, 1, 1},
     {0.3f, 1, 1, 1},
     {0.3f, 0.8f, 0.8f, 0.4f}},
    {{0.2f, 1, 1, 1},
     {0.7f, 0.4f, 0.4f, 1},
     {0.4f, 0.4f, 0.4f, 1},
     {0.5f, 1, 1, 1},
     {0.2f, 1, 1, 1},
     {0.2f, 0.5f, 0.5f, 0.5f}},
    {{0.1666f, 1, 1, 1},
     {0.6f, 0.4f, 0.4f, 1},
     {0.333f, 0.4f, 0.4f, 1},
     {0.5f, 1, 1, 1},
     {0.2f, 1, 1, 1},
     {0.2f, 0.5f, 0.5f, 0.5f}},
    {{0.1333f, 1, 1, 1},
     {0.5f, 0.4f, 0.4f, 1},
     {0.266f, 0.4f, 0.4f, 1},
     {0.5f, 1, 1, 1},
     {0.2f, 1, 1, 1},
     {0.2f, 0.5f, 0.5f, 0.5f}},
    {{0.1f, 1, 1, 1},
     {0.4f, 0.4f, 0.4f, 1},
     {0.2f, 0.4f, 0.4f, 1},
     {0.5f, 1, 1, 1},
     {0.2f, 1, 1, 1},
     {0.2f, 0.5f, 0.5f, 0.5f}},
};

const float* skyKey(int hour, int slot)
{
    // Wraps any hour into 0..23 first, negative ones included, then mirrors the afternoon: 15
    // reads row 9, and -1 becomes 23 and reads row 1.
    hour = ((hour % 24) + 24) % 24;
    return kSkyKeys[hour <= 12 ? hour : 24 - hour][slot];
}

UIrect rectOr(int index, const UIrect& fallback)
{
    const UIrect* r = fxRect(index);
    return r ? *r : fallback;
}

// Picks a new look and height but leaves x to the caller. One draw d sets height, speed and scale
// together, so lower clouds are faster and smaller: for random values in 0..1, d = 0 gives speed
// 1.6 and scale 1.5 to 2, while d = 80 gives speed 3.6 to 9.6 and scale about 1.14 to 1.29.
void remakeCloud(CloudRecord& c)
{
    float d = 80.0f * unitRand();
    c.src = rectOr(fxui::kCloudRects + static_cast<int>(4.0f * unitRand()), UIrect{0, 0, 1, 1});
    c.speed = 0.2f * (d / 8.0f + 8.0f + unitRand() * 3.0f * d / 8.0f);
    c.scale = 1.0f + 0.5f * (1.0f - d / 112.0f) * (1.0f + unitRand());
    // Needs the source rectangle chosen above, as d marks the lower edge of the unscaled picture.
    c.y = d - c.src.h;
}

// Without an input object it returns false and leaves cx and cy unset, so callers must test the
// result before reading them.
bool cursorAt(float& cx, float& cy)
{
    if (!uiInput)
        return false;
    cx = static_cast<float>(uiInput->cursorX);
    cy = static_cast<float>(uiInput->cursorY);
    return true;
}

void unitTowards(float fx, float fy, float tx, float ty, float& dx, float& dy)
{
    dx = tx - fx;
    dy = ty - fy;
    float l = std::sqrt(dx * dx + dy * dy);
    // Being exactly on the target gives a zero direction instead of a division by zero.
    if (l > 0.0f) {
        dx /= l;
        dy /= l;
    } else {
        dx = dy = 0.0f;
    }
}

} // namespace

// ------------------------------------------------------------------ sky

void computeSkyColours(int h, float f)
{
    // Blends the key of hour h with that of the next hour by the fraction f; skyKey handles the
    // wrap at midnight. Hour 6 with f 0.5 in slot 0 has intensity 1 and red halfway between 0.4
    // and 0.6, so red becomes 127.
    for (int s = 0; s < 6; ++s) {
        const float* A = skyKey(h, s);
        const float* B = skyKey(h + 1, s);
        float m = 255.0f * (A[0] + f * (B[0] - A[0]));
        uint32_t c = 0xFF000000u;
        for (int k = 1; k <= 3; ++k) {
            int v = static_cast<int>(m * (A[k] + f * (B[k] - A[k])));
            v = std::clamp(v, 0, 255);
            // k = 1, 2, 3 shifts by 16, 8 and 0, placing red, green and blue below the full alpha.
            c |= static_cast<uint32_t>(v) << (8 * (3 - k));
        }
        skyColours[2 * s] = skyColours[2 * s + 1] = c;
    }
}

// ------------------------------------------------------------------ clouds

void initClouds()
{
    for (CloudRecord& c : cloudRecords) {
        c.x = 825.0f * unitRand();
        remakeCloud(c);
    }
}

void updateClouds(float dt)
{
    for (CloudRecord& c : cloudRecords) {
        c.x += c.speed * dt;
        if (c.x > 865.0f) {
            remakeCloud(c);
            // Comes after remakeCloud because it uses the new width and scale. The cloud is drawn
            // 1.5 widths wide and starts 2 widths out, so it enters from fully off the screen:
            // width 100 at scale 1.5 starts at -300 and ends at -75.
            c.x = -2.0f * c.src.w * c.scale;
        }
    }
}

void drawClouds(QMGraphics* g, float ox)
{
    QMSprite* sheet = fxImage(fxui::kClouds);
    // Entries 8 to 11 are the two copies of sky slots 4 and 5, one colour for each corner.
    for (const CloudRecord& c : cloudRecords)
        g->drawSpriteRectSubColours(sheet, &skyColours[8],
                                    UIrect{c.x + ox, c.y, 1.5f * c.src.w * c.scale, c.src.h * c.scale}, c.src);
}

// ------------------------------------------------------------------ sun and moon

void setSunPath(int mode, float x0, float y0, float x1, float y1, float size, float duration, float horizon,
                float bottom)
{
    SunState& s = sunState;
    // Mode 1 is the sun; the draw functions treat any other value as the moon.
    s.mode = static_cast<uint8_t>(mode);
    s.startX = s.x = x0;
    s.startY = s.y = y0;
    s.endX = x1;
    s.endY = y1;
    s.size = size;
    s.duration = duration;
    s.elapsed = 0.0f;
    s.horizon = horizon;
    s.bottom = bottom;
    // Each strip of the reflection gets its own phase, so the strips do not sway in step.
    for (float& r : s.ripple)
        r = 2.0f * unitRand() - 1.0f;
}

namespace {

float sunProgress()
{
    // A path without a duration counts as finished, which puts the body at its end point and
    // avoids dividing by zero.
    const SunState& s = sunState;
    if (s.duration <= 0.0f)
        return 1.0f;
    return std::min(s.elapsed / s.duration, 1.0f);
}

uint32_t moonColour(int alpha)
{
    // Stays white for the first quarter of the path, then loses green and blue by the cube of the
    // progress while red stays full. At p = 0.625, q is 0.5 and both channels are 223; at the end
    // of the path they are down to about 0.
    float p = sunProgress();
    float q = p < 0.25f ? 0.0f : (p - 0.25f) * 1.3333334f;
    int gb = std::clamp(static_cast<int>(255.0f - 255.0f * q * q * q), 0, 255);
    return (static_cast<uint32_t>(alpha) << 24) | 0x00FF0000u | (static_cast<uint32_t>(gb) << 8) |
           static_cast<uint32_t>(gb);
}

void disc(QMGraphics* g, QMSprite* s, uint32_t colour, float cx, float cy, float hw, float hh, const UIrect& r)
{
    g->drawSpriteCoordsColour(s, colour, cx - hw, cy - hh, cx + hw, cy + hh, r.x, r.y, r.x + r.w, r.y + r.h);
}

} // namespace

void advanceSun(float dt)
{
    SunState& s = sunState;
    // Smooths random noise by taking a tenth of a new value per call, so the flicker rate follows
    // the frame rate and not dt.
    s.flicker = 0.9f * s.flicker + 0.1f * rnd1();
    s.shimmer = 0.75f + 0.0375f * unitRand();
    // Has to precede sunProgress, which reads elapsed, so that the position below belongs to this
    // step. The cap holds the body at its end point.
    s.elapsed = std::min(s.elapsed + dt, s.duration);
    float p = sunProgress();
    s.x = s.startX + p * (s.endX - s.startX);
    s.y = s.startY + p * (s.endY - s.startY);
    for (float& r : s.ripple)
        r += dt;
}

void drawSun(QMGraphics* g)
{
    const SunState& s = sunState;
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    // Cuts the body off at the horizon as it sets. The previous clip rectangle is put back at the
    // end, since later drawing depends on it.
    g->setClipRect(0, 0, 800, static_cast<int>(s.horizon));
    bool sun = s.mode == 1;
    QMSprite* pic = fxImage(sun ? fxui::kSun : fxui::kMoon);
    UIrect r = rectOr(sun ? fxui::kSunRect : fxui::kMoonRect, UIrect{0, 0, 1, 1});
    float hw = s.size * r.w / 2.0f, hh = s.size * r.h / 2.0f;
    if (sun) {
        // The blend mode is stored in the sprite and would outlast this draw, so it is set to
        // BlendAlpha again right after. The picture may be null, hence both tests.
        if (pic)
            pic->blendMode = BlendAdditive;
        disc(g, pic, packColour(1, 1, 1, 0.5f), s.x, s.y, hw, hh, r);
        if (pic)
            pic->blendMode = BlendAlpha;
        // The glow is square and built from the half-height alone: 1.25 times it at flicker 0, 1.5
        // times at flicker 1, growing brighter as it grows larger.
        float gh = 1.25f * hh * (1.0f + 0.2f * s.flicker);
        disc(g, fxImage(fxui::kGlow), packColour(1, 1, 1, 0.25f + 0.15f * s.flicker), s.x, s.y, gh, gh,
             rectOr(fxui::kGlowRect, UIrect{0, 0, 1, 1}));
    } else {
        hw *= s.shimmer;
        hh *= s.shimmer;
        disc(g, pic, moonColour(0xFF), s.x, s.y, hw, hh, r);
        // Two faint, smaller layers go over the full disc, each nine tenths the size of the one
        // before.
        disc(g, pic, moonColour(0x20), s.x, s.y, 0.9f * hw, 0.9f * hh, r);
        disc(g, pic, moonColour(0x20), s.x, s.y, 0.81f * hw, 0.81f * hh, r);
    }
    g->setClipRect(cx, cy, cw, ch);
}

void drawSunReflection(QMGraphics* g)
{
    const SunState& s = sunState;
    int cx, cy, cw, ch;
    g->getClipRect(cx, cy, cw, ch);
    g->setClipRect(0, static_cast<int>(s.horizon), 800, static_cast<int>(s.bottom - s.horizon));
    bool sun = s.mode == 1;
    QMSprite* pic = fxImage(sun ? fxui::kSun : fxui::kMoon);
    UIrect r = rectOr(sun ? fxui::kSunRect : fxui::kMoonRect, UIrect{0, 0, 1, 1});
    float hw = s.size * r.w / 2.0f, hh = s.size * r.h / 2.0f;
    if (!sun)
        hh *= s.shimmer;
    uint32_t colour = sun ? packColour(1, 1, 1, 0.25f) : moonColour(0xFF);
    // 0 with the body at the top of the screen, 1 at the horizon; a horizon of 0 would otherwise
    // divide by zero.
    float depth = s.horizon != 0.0f ? s.y / s.horizon : 0.0f;
    // Mirrors the body's height into the water. With horizon 300, bottom 600, y 150 and
    // half-height 22, depth is 0.5 and the lower edge lies at 600 - 150 + 22 - 2 = 470. As the
    // body sinks to the horizon, the reflection rises to meet it.
    float lower = s.bottom - depth * (s.bottom - s.horizon) + hh - 2.0f;
    float stripH = 2.0f * hh / 22.0f, srcH = r.h / 22.0f;
    // Strips are placed from the bottom up while their source rows run from the top down, which
    // flips the picture as a whole. ripple needs an entry for each of the 22 strips.
    for (int i = 0; i < 22; ++i) {
        float y1 = lower - stripH * static_cast<float>(i);
        float y0 = y1 - stripH;
        // Sways up to 4 units either way and repeats about every 1.26 seconds, as ripple grows by
        // dt.
        float shift = 4.0f * std::cos(5.0f * s.ripple[i]);
        float v0 = r.y + srcH * static_cast<float>(i);
        // Upside down: the strip's source top sits at its lower edge.
        g->drawSpriteCoordsColour(pic, colour, s.x - hw + shift, y0, s.x + hw + shift, y1, r.x, v0 + srcH, r.x + r.w,
                                  v0);
    }
    g->setClipRect(cx, cy, cw, ch);
}

// ------------------------------------------------------------------ wanderers

void Wanderer::place(float px, float py, float tx, float ty)
{
    x = px;
    y = py;
    targetX = tx;
    targetY = ty;
    blink = rnd1() < 0.5f;
    // Random starting times keep the wanderers from blinking and turning together.
    blinkTimer = 5.0f * unitRand();
    chase = 0;
    vx = tx < 0.0f ? -1.0f : 1.0f;
    vy = vz = 0.0f;
    retarget = 2.0f + 2.0f * unitRand();
    coreColour = 0xFFFFFF80u;
    glowColour = 0xFFFF8080u;
}

void Wanderer::update(float dt)
{
    retarget -= dt;
    if (retarget < 0.0f) {
        // Decided only when the retarget timer runs out: a wanderer with speedFactor above 0.5 has
        // a one in twenty chance of following the cursor until the next decision.
        chase = speedFactor > 0.5f && rnd1() < 0.05f;
        retarget = 2.0f + 2.0f * unitRand();
        if (!chase) {
            targetX = box[0] + unitRand() * (box[2] - box[0]);
            targetY = box[1] + unitRand() * (box[3] - box[1]);
        }
    }
    phase += dt;
    float cx, cy;
    // While chasing, the target is set anew on each update with a random offset around the cursor.
    // Without input the last target stays in use.
    if (chase && cursorAt(cx, cy)) {
        targetX = cx - 32.0f + 64.0f * unitRand();
        targetY = cy - 32.0f + 64.0f * unitRand();
    }
    float dx, dy;
    unitTowards(x, y, targetX, targetY, dx, dy);
    // The velocity drives it forward and the second term pulls back along the line to the target.
    // Once the velocity has settled on that direction, the net speed is 1000 x speedFactor - 100,
    // so 400 units a second at 0.5.
    x += 1000.0f * speedFactor * dt * vx - 100.0f * dt * dx;
    y += 1000.0f * speedFactor * dt * vy - 100.0f * dt * dy;
    // Turns by a twentieth per update regardless of dt, which gives curved paths and lets it
    // overshoot the target.
    vx = 0.95f * vx + 0.05f * dx;
    vy = 0.95f * vy + 0.05f * dy;
    blinkTimer += dt;
    if (blinkTimer > 5.0f) {
        blinkTimer = 0.0f;
        blink = !blink;
    }
}

void Wanderer::draw(QMGraphics* g) const
{
    if (!(sceneHour >= 9.0f && sceneHour < 16.0f))
        return;
    // Fades in from 9 to 10 and out from 15 to 16: at 15.25 the strength is 0.75.
    float v = sceneHour < 10.0f ? sceneHour - 9.0f : (sceneHour >= 15.0f ? 16.0f - sceneHour : 1.0f);
    // The blink flips every 5 seconds and only the first second after a flip is a fade. A quarter
    // second after switching off, b is 0.75.
    float b = std::min(blinkTimer, 1.0f);
    if (!blink)
        b = 1.0f - b;
    if (b == 0.0f)
        return;
    float t = frac(5.0f * phase);
    // Pulses five times per unit of phase; the glow's half-size swings from 8 to 16, and its alpha
    // rises and falls with it.
    float k = t <= 0.5f ? 2.0f * t : 2.0f * (1.0f - t);
    const UIrect cell{32, 96, 32, 32};
    float glow = 8.0f + 8.0f * k;
    disc(g, particleSheetSprite, withAlpha(glowColour, static_cast<int>(255.0f * k * b * speedFactor * v)), x, y, glow,
         glow, cell);
    disc(g, particleSheetSprite,
         withAlpha(coreColour, static_cast<int>(static_cast<float>(coreColour >> 24) * b * speedFactor * v)), x, y,
         4.0f, 4.0f, cell);
}

// ------------------------------------------------------------------ flutterers

void Flutterer::place(float px, float py, float tx, float ty)
{
    x = px;
    y = py;
    targetX = tx;
    targetY = ty;
    phase = 10.0f * unitRand();
    flying = rnd1() < 0.5f;
    appear = 5.0f * unitRand();
    vx = tx < 0.0f ? -1.0f : 1.0f;
    vy = vz = 0.0f;
    retarget = 2.0f + 2.0f * unitRand();
    // The cap guards against a random value of 1, which would give 6 and run into the next set of
    // wing frames.
    variant = std::min(5, static_cast<int>(6.0f * unitRand()));
}

void Flutterer::update(float dt)
{
    float cx, cy;
    // A cursor within 16 units clears the timer, so the countdown below goes negative in this same
    // update and a new target is picked.
    if (cursorAt(cx, cy) && std::hypot(cx - x, cy - y) < 16.0f)
        retarget = 0.0f;
    bool daytime = sceneHour >= 8.0f && sceneHour <= 18.0f;
    // While hidden, appear climbs from its negative start during daytime only; the flight begins
    // once it passes 0.
    if (!flying) {
        if (daytime) {
            appear += dt;
            if (appear > 0.0f)
                flying = 1;
        }
        return;
    }
    retarget -= dt;
    if (retarget < 0.0f) {
        // Hides only when off the screen to the side or below, and then waits 2 to 7 seconds for
        // random values in 0..1. The position is kept, so it comes back from where it left.
        if (x < -32.0f || x > 832.0f || y > 632.0f) {
            variant = std::min(5, static_cast<int>(6.0f * unitRand()));
            flying = 0;
            appear = -2.0f - 5.0f * unitRand();
        }
        retarget = 4.0f + 2.0f * unitRand();
        targetX = boxX + unitRand() * boxW;
        targetY = boxY + unitRand() * boxH;
    }
    if (!daytime) {
        // Out of its hours it heads down and off the screen.
        retarget = 0.0f;
        targetY = 640.0f;
    }
    phase += dt;
    // Swings between 0 and 1 over 20 units of phase and scales both movement terms, so the flight
    // slows to a halt and picks up again.
    float k = 2.0f * tri(frac(0.05f * phase));
    float dx, dy;
    unitTowards(x, y, targetX, targetY, dx, dy);
    float oldX = x;
    x += scale * 1000.0f * k * dt * vx - 100.0f * k * dt * dx;
    y += scale * 1000.0f * k * dt * vy - 100.0f * k * dt * dy;
    vx = 0.995f * vx + 0.005f * dx;
    // Sideways motion reacts ten times more slowly than vertical motion, which makes for wide
    // horizontal sweeps.
    vy = 0.95f * vy + 0.05f * dy;
    wobble += 5.0f * dt;
    // Leans against the horizontal movement of this step, reaching the full value at 4 units:
    // moving 2 to the right pulls the tilt towards -0.5.
    tilt = 0.9f * tilt + 0.1f * std::clamp((oldX - x) / 4.0f, -1.0f, 1.0f);
}

void Flutterer::draw(QMGraphics* g) const
{
    if (!flying || std::min(appear, 1.0f) == 0.0f)
        return;
    // The same slow wave as the speed also sets the size, from 0.5 to 1 times scale, and the
    // height of the bob, from 4 to 12 units.
    float c = tri(frac(0.05f * phase));
    float m = (c + 0.5f) * scale;
    float yy = y + (c + 0.25f) * 16.0f * std::cos(5.0f * wobble);
    float t = 2.0f * tri(frac(5.0f * phase));
    // Three wing frames a variant, six variants apart.
    int rect = fxui::kWingFrames + variant;
    // As t rises the offsets run 0, 6, 12, 6, and they run back as it falls. Variant 2 at t = 0.6
    // uses kWingFrames + 14.
    if (t >= 0.5f && t < 0.75f)
        rect += 12;
    else if (t >= 0.25f)
        rect += 6;
    UIrect src = rectOr(rect, UIrect{0, 0, 1, 1});
    g->drawRotatedRect(fxImage(fxui::kWings), 0xFFFFFFFFu, x, yy, m * src.w, m * src.h, tilt * 60.0f, src);
}

// ------------------------------------------------------------------ crossers

void Crosser::reset(bool longWait)
{
    boost = 0.0f;
    walkPhase = 0.0f;
    frame = 0;
    // In milliseconds: 2000 to 7000, or 4000 to 9000 for a long wait, with random values in 0..1.
    wait = (longWait ? 4000 : 2000) + static_cast<int>(5000.0f * unitRand());
    direction = static_cast<int>(2.0f * unitRand());
    vdirection = static_cast<int>(2.0f * unitRand());
    // Direction 1 starts off the left edge and walks right, 0 starts at rightLimit, which must
    // therefore be set before reset is called.
    x = direction ? -100.0f : rightLimit;
    v = 2.0f * unitRand() - 1.0f;
    speed = 32.0f + 32.0f * unitRand();
    vspeed = 0.5f + 0.5f * unitRand();
}

void Crosser::update(int ms)
{
    // Walking starts in the update after wait has gone below 0; flee uses the same test to ignore
    // a waiting crosser.
    if (wait >= 0) {
        wait -= ms;
        return;
    }
    float dt = static_cast<float>(ms) / 1000.0f;
    walkPhase += direction ? -dt : dt;
    walkPhase = frac(walkPhase);
    // The frame follows the position, one for every 4 units, so the steps match the speed even
    // when boosted. x = 20 gives step 5 and frame 2; the double modulo keeps a negative x within
    // 0..7.
    int step = static_cast<int>(x / 4.0f);
    frame = 7 - ((step % 8) + 8) % 8;
    x += (boost + 1.0f) * speed * dt * (direction ? 1.0f : -1.0f);
    // Past the far end it starts again; the vertical step below still runs.
    if ((direction && x > rightLimit) || (!direction && x < -100.0f))
        reset(false);
    boost = std::max(0.0f, boost - dt);
    // v runs back and forth between -1 and 1, turning round at each end.
    if (vdirection) {
        v += dt * vspeed;
        if (v >= 1.0f) {
            v = 1.0f;
            vdirection = 0;
        }
    } else {
        v -= dt * vspeed;
        if (v <= -1.0f) {
            v = -1.0f;
            vdirection = 1;
        }
    }
    // Slows the vertical motion near both edges of the band: v = 0.5 becomes 0.75 and -0.5 becomes
    // -0.75. In the band 320 to 340, v = 0.5 puts y at 330 + 7.5 = 337.5.
    float e = v >= 0.0f ? 1.0f - (1.0f - v) * (1.0f - v) : -(1.0f - (v + 1.0f) * (v + 1.0f));
    float half = (bandBottom - bandTop) / 2.0f;
    y = bandTop + half + half * e;
}

void Crosser::flee()
{
    float cx, cy;
    if (wait >= 0 || !cursorAt(cx, cy))
        return;
    float px = x + 40.0f, py = y + 20.0f;
    if (std::hypot(px - cx, py - cy) >= 32.0f)
        return;
    // Builds up by half per call to at most 3, which is four times the normal speed, and wears off
    // by 1 a second in update.
    boost = std::min(3.0f, boost + 0.5f);
    direction = px > cx ? 1 : 0;
    x += direction ? speed / 20.0f : -speed / 20.0f;
    // This nudge lasts only until the next update, which works out y from v again.
    y += py > cy ? vspeed / 20.0f : -vspeed / 20.0f;
}

void resetCrossers()
{
    const float bands[7][2] = {{320, 340}, {320, 340}, {440, 480}, {450, 490}, {460, 500}, {510, 530}, {510, 530}};
    for (int i = 0; i < 7; ++i) {
        crossers[i].rightLimit = 820.0f;
        crossers[i].bandTop = bands[i][0];
        crossers[i].bandBottom = bands[i][1];
        // Comes last because reset reads rightLimit for a crosser that starts on the right.
        crossers[i].reset(true);
    }
}

// ------------------------------------------------------------------ trackers

void initScenery()
{
    // Reads each box as it stands, so the boxes must hold their values before this is called.
    for (Wanderer& w : wanderers) {
        float px = w.box[0] + unitRand() * (w.box[2] - w.box[0]), py = w.box[1] + unitRand() * (w.box[3] - w.box[1]);
        float tx = w.box[0] + unitRand() * (w.box[2] - w.box[0]), ty = w.box[1] + unitRand() * (w.box[3] - w.box[1]);
        w.place(px, py, tx, ty);
        w.active = 1;
    }
    for (Flutterer& f : flutterers) {
        float px = f.boxX + unitRand() * f.boxW, py = f.boxY + unitRand() * f.boxH;
        float tx = f.boxX + unitRand() * f.boxW, ty = f.boxY + unitRand() * f.boxH;
        f.place(px, py, tx, ty);
        f.present = 1;
    }
    // The three tracker arrays are made and destroyed together, so the first crab tells for all of
    // them. A repeated call places the wanderers and flutterers again but makes no second set.
    if (crabs[0])
        return;
    for (int i = 0; i < 24; ++i) {
        crabs[i] = new Crab(crabGraph, 4000, 200);
        // Ties both numbers to the size factor: at f = 0.5 a gull gets 6000 and 200, at 1.0 it
        // gets 3000 and 100. Both gulls of one index share the same f.
        float f = 0.5f + rnd1();
        birdsGulls[i] = new Gull(birdsGraph, static_cast<int>(3000.0f / f), static_cast<int>(100.0f / f), f);
        febirdsGulls[i] = new Gull(febirdsGraph, static_cast<int>(3000.0f / f), static_cast<int>(100.0f / f), f);
    }
}

namespace {

void startOne(SplineTracker* const* arr, int which)
{
    // At most one tracker of a kind starts per update, so a raised target count fills up
    // gradually.
    if (sceneryActiveCounts[which] >= sceneryTargetCounts[which])
        return;
    for (int i = 0; i < 24; ++i) {
        SplineTracker* t = arr[i];
        if (!t || t->state != SplineTracker::Idle)
            continue;
        // Counted even when the graph has no way in and the tracker stays idle.
        t->start();
        ++sceneryActiveCounts[which];
        return;
    }
}

void stepTracker(SplineTracker* t, int which, int ms)
{
    if (!t || t->state == SplineTracker::Idle)
        return;
    // Only a moving tracker is asked to leave, and only while there are too many. The count falls
    // once the tracker is idle, so until then several may be told to leave for a single surplus.
    bool leave = sceneryActiveCounts[which] > sceneryTargetCounts[which] && t->state == SplineTracker::Moving;
    t->update(ms, leave);
    if (t->state == SplineTracker::Idle && sceneryActiveCounts[which] > 0)
        --sceneryActiveCounts[which];
}

} // namespace

void updateScenery(float dt)
{
    for (Wanderer& w : wanderers)
        if (w.active)
            w.update(dt);
    for (Flutterer& f : flutterers)
        if (f.present)
            f.update(dt);
    // An array of Crab or Gull pointers does not convert to one of SplineTracker pointers, so each
    // pointer is converted on its own for startOne.
    SplineTracker* crabArr[24];
    SplineTracker* birdArr[24];
    SplineTracker* febArr[24];
    for (int i = 0; i < 24; ++i) {
        crabArr[i] = crabs[i];
        birdArr[i] = birdsGulls[i];
        febArr[i] = febirdsGulls[i];
    }
    startOne(crabArr, 0);
    startOne(birdArr, 1);
    startOne(febArr, 2);
    // Fractions of a millisecond are dropped: a dt of 0.0167 steps the trackers by 16.
    int ms = static_cast<int>(1000.0f * dt);
    for (int i = 0; i < 24; ++i) {
        stepTracker(birdsGulls[i], 1, ms);
        stepTracker(febirdsGulls[i], 2, ms);
        stepTracker(crabs[i], 0, ms);
    }
    // Bubble sort by y after the crabs have moved, smallest first, so crabs lower on the screen
    // come later in the array. 24 passes are enough for any order.
    for (int pass = 0; pass < 24; ++pass)
        for (int i = 0; i + 1 < 24; ++i)
            if (crabs[i] && crabs[i + 1] && crabs[i + 1]->y < crabs[i]->y)
                std::swap(crabs[i], crabs[i + 1]);
}

// Stops all creatures without freeing the trackers. States and counts have to be cleared together:
// with the old counts left in place, startOne would see the targets as met and start nothing.
void resetCreatures()
{
    for (Wanderer& w : wanderers)
        w.active = 0;
    for (int i = 0; i < 24; ++i) {
        SplineTracker* all[3] = {crabs[i], birdsGulls[i], febirdsGulls[i]};
        for (SplineTracker* t : all)
            if (t)
                t->state = SplineTracker::Idle;
    }
    for (int& c : sceneryActiveCounts)
        c = 0;
}

void destroyCreatures()
{
    for (int i = 0; i < 24; ++i) {
        delete crabs[i];
        delete birdsGulls[i];
        delete febirdsGulls[i];
        // The null in crabs[0] is what lets a later initScenery build the trackers again.
        crabs[i] = nullptr;
        birdsGulls[i] = nullptr;
        febirdsGulls[i] = nullptr;
    }
    // The targets are cleared as well, so they must be set again before updateScenery starts any
    // new tracker.
    for (int k = 0; k < 3; ++k)
        sceneryActiveCounts[k] = sceneryTargetCounts[k] = 0;
}

void drawGulls(QMGraphics* g, float brightness)
{
    // Full brightness gives 192, not 255; a brightness of 0.5 gives 96.
    int value = static_cast<int>(192.0f * brightness);
    for (Gull* gull : febirdsGulls)
        if (gull && gull->state != SplineTracker::Idle)
            gull->draw(g, value);
}

void drawWanderers(QMGraphics* g)
{
    for (const Wanderer& w : wanderers)
        if (w.active)
            w.draw(g);
}

void drawFlutterers(QMGraphics* g)
{
    for (const Flutterer& f : flutterers)
        if (f.present)
            f.draw(g);
}
