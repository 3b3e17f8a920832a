/*
 * Works through the global state of the effects code: makeKit builds the pictures and shapes,
 * points the globals at them and ends with initFx; startScene then seeds the random numbers,
 * spawns the effects and runs them for a short while. After that a caller alternates stepScene and
 * drawScene. The Kit has to live as long as the scene, since the globals point into it, and its
 * destructor shuts the effects down and clears those pointers before it frees what they point at.
 */
#pragma once
// A busy effects scene made for whichever renderer is current: generated
// pictures in a resource set of their own, the effects started on them, and
// bursts, rising text, coins, firework fragments, a transition over a
// snapshot and the scenery. The cross-renderer test draws a moderate scene
// on both renderers and compares them; the benchmark fills every manager.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

#include "fx/CoinEffect.h"
#include "fx/Effect.h"
#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/FxUi.h"
#include "fx/ImageEffects.h"
#include "fx/Particles.h"
#include "fx/Scenery.h"
#include "fx/ShapeSet.h"
#include "fx/Transitions.h"
#include "platform/CrtRand.h"
#include "render/ImageDecode.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "ui/UIResourceSet.h"

namespace busy {

// Bytes R, G, B, A in memory order.
inline uint32_t rgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | (g << 8) | (b << 16) | (a << 24); }

// Calls at(x, y) for each pixel, row by row, and hands the result to a new sprite. Returns null if
// there is no sprite or it does not take the image; otherwise the caller gets the sprite to keep
// or pass on.
inline QMSprite* picture(int w, int h, const std::function<uint32_t(int, int)>& at, int blend)
{
    PngImage image;
    image.width = w;
    image.height = h;
    image.flags = PngImage::kTranslucent;
    image.pixels = new uint32_t[static_cast<size_t>(w) * h];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels[y * w + x] = at(x, y);
    QMSprite* s = newSprite();
    if (s && !s->adoptPngImage(image)) {
        delete s;
        return nullptr;
    }
    if (s)
        s->blendMode = blend;
    return s;
}

// Cells of cw x ch, each a soft disc in the cell's colour; alphas below 16
// are left out so both renderers' alpha tests agree.
inline QMSprite* discs(int w, int h, int cw, int ch, const std::function<uint32_t(int)>& colour, int blend)
{
    return picture(
        w, h,
        [=](int x, int y) {
            // Cells are numbered row by row: in a 128 wide picture with 32 x 32 cells, pixel (40,
            // 70) lies in row 2, column 1, which is cell 2 * 4 + 1 = 9.
            int cell = (y / ch) * (w / cw) + x / cw;
            // The half pixel puts the centre between the two middle pixels: in a 32 wide cell dx
            // runs from -0.96875 to 0.96875, so the disc is symmetric.
            float dx = (static_cast<float>(x % cw) + 0.5f) / static_cast<float>(cw) * 2 - 1;
            float dy = (static_cast<float>(y % ch) + 0.5f) / static_cast<float>(ch) * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            // Alpha falls evenly from the centre to 0 at the cell's edge; in the corners d exceeds
            // 1, and max keeps the value from going negative.
            int a = static_cast<int>(255 * std::max(0.0f, 1 - d));
            if (a < 16)
                a = 0;
            uint32_t c = colour(cell);
            // The disc's alpha replaces the one in the colour, which is why the callers pass 0 for
            // it.
            return (c & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
        },
        blend);
}

struct Kit {
    QMSprite* fontPage = nullptr;
    QMSprite* puff = nullptr;
    QMSprite* sheet = nullptr;
    QMSprite* lava = nullptr;
    QMSprite* debris = nullptr;
    QMSprite* sky = nullptr;
    UIResourceSet* set = nullptr;
    // Held by value while fireworkShapes points at it, so the kit has to stay where it is as long
    // as the scene is in use.
    FireworkShape ball;
    ShapeSet* flower = nullptr;

    Kit() = default;
    // The destructor deletes through raw pointers, so a copy would free the same sprites twice.
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;
    ~Kit()
    {
        // Runs first, while the pictures, the set and the shapes that running effects may use
        // still exist.
        shutdownFx();
        destroyCreatures();
        for (auto& s : fireworkShapes)
            s = nullptr;
        fireworkShapeCount = 0;
        // These managers are not part of the kit and can hold fragments that refer to its particle
        // sheet. Setting the counts to zero drops them before the sheet is deleted.
        for (PMgr2D* p : std::initializer_list<PMgr2D*>{rocketSparks, rocketSparkLines, fireworkFragments,
                                                        fireworkLines, fireworkSparkles})
            p->count = 0;
        flowerShape = nullptr;
        delete flower;
        // Leaves the global alone if another resource set has been installed in the meantime.
        if (uiResources == set)
            uiResources = nullptr;
        // The set holds the font that was built on fontPage, so it goes before the page.
        delete set;
        smokePuffSprite = particleSheetSprite = lavaBoomSprite = debrisSprite = nullptr;
        delete fontPage;
        delete puff;
        delete sheet;
        delete lava;
        delete debris;
        delete sky;
    }
};

// Writes the slot unchecked, so the index has to be below the number passed to allocate in
// makeKit: 110 for images and 706 for rectangles.
inline void addImage(UIResourceSet& set, int index, QMSprite* s) { set.images.entries[index] = s; }
inline void addRect(UIResourceSet& set, int index, UIrect r) { set.rects.entries[index] = new UIrect(r); }

// Everything the effects draw with, then initFx.
inline void makeKit(Kit& k)
{
    // The critters keep their clocks between scenes; each scene starts afresh.
    for (Wanderer& w : wanderers)
        w = Wanderer{};
    for (Flutterer& f : flutterers)
        f = Flutterer{};
    sunState = SunState{};
    k.puff = discs(
        32, 32, 32, 32, [](int) { return rgba(230, 230, 240, 0); }, 1);
    const uint32_t hues[4] = {rgba(255, 220, 120, 0), rgba(120, 200, 255, 0), rgba(255, 120, 200, 0),
                              rgba(200, 255, 140, 0)};
    // The sheet has four cells in a row, so c % 4 gives each column one hue.
    k.sheet = discs(
        128, 128, 32, 32, [=](int c) { return hues[c % 4]; }, 2);
    // Green rises by 10 with each of the 16 cells, from 60 to 210, and so stays within its byte.
    k.lava = discs(
        128, 128, 32, 32, [](int c) { return rgba(255, static_cast<unsigned>(60 + c * 10), 30, 0); }, 1);
    k.debris = discs(
        256, 128, 32, 32, [](int) { return rgba(140, 110, 90, 0); }, 1);
    smokePuffSprite = k.puff;
    particleSheetSprite = k.sheet;
    lavaBoomSprite = k.lava;
    debrisSprite = k.debris;

    k.fontPage = picture(
        64, 64,
        [](int x, int y) {
            // Draws the outline of a 10 x 14 box in the top left corner, the same size as the
            // glyph recipe below.
            bool on = (x < 10 && y < 14) && (x == 0 || x == 9 || y == 0 || y == 13);
            return rgba(255, 255, 255, on ? 255 : 0);
        },
        1);
    FontBuilder fb(16);
    FontBuilder::GlyphRecipe g;
    g.advance = 12;
    g.width = 10;
    g.height = 14;
    // Only the unit changes between the glyphs, so these six characters look alike. They cover the
    // texts the scene shows: "+100", "ABC" and "+10".
    for (char16_t u : {u'A', u'B', u'C', u'1', u'0', u'+'}) {
        g.unit = u;
        fb.glyph(g);
    }

    k.set = new UIResourceSet;
    k.set->images.allocate(110);
    k.set->rects.allocate(706);
    k.set->fonts.allocate(fxui::kTextFont + 1);
    // release() hands the font over as a raw pointer, which the set's slot then holds.
    k.set->fonts.entries[fxui::kTextFont] = fb.build(k.fontPage).release();
    addImage(*k.set, fxui::kCoinSheet,
             discs(
                 256, 128, 64, 64, [](int c) { return rgba(255, static_cast<unsigned>(180 + c * 8), 40, 0); }, 1));
    addImage(*k.set, fxui::kSun,
             discs(
                 64, 64, 64, 64, [](int) { return rgba(255, 240, 160, 0); }, 1));
    addImage(*k.set, fxui::kMoon,
             discs(
                 64, 64, 64, 64, [](int) { return rgba(230, 230, 250, 0); }, 1));
    addImage(*k.set, fxui::kGlow,
             discs(
                 64, 64, 64, 64, [](int) { return rgba(255, 250, 200, 0); }, 2));
    addImage(*k.set, fxui::kClouds,
             discs(
                 256, 128, 128, 64, [](int) { return rgba(250, 250, 255, 0); }, 1));
    addImage(*k.set, fxui::kCreatureSheet,
             discs(
                 128, 96, 32, 32, [](int) { return rgba(240, 240, 240, 0); }, 1));
    // 192 x 72 in cells of 32 x 24 gives 6 columns and 3 rows, the 18 wing frames cut out below.
    // Green ends at 100 + 17 * 8 = 236.
    addImage(*k.set, fxui::kWings,
             discs(
                 192, 72, 32, 24, [](int c) { return rgba(200, static_cast<unsigned>(100 + c * 8), 240, 0); }, 1));
    addImage(*k.set, fxui::kFlower,
             discs(
                 128, 128, 128, 128, [](int) { return rgba(255, 150, 200, 0); }, 1));
    addRect(*k.set, fxui::kSunRect, UIrect{0, 0, 64, 64});
    addRect(*k.set, fxui::kMoonRect, UIrect{0, 0, 64, 64});
    addRect(*k.set, fxui::kGlowRect, UIrect{0, 0, 64, 64});
    addRect(*k.set, fxui::kFlowerRect, UIrect{0, 0, 128, 128});
    // The clouds lie in a 2 x 2 grid, so i = 3 starts at (128, 64). Gulls and crabs share one
    // sheet: gulls use its first row and crabs its second.
    for (int i = 0; i < 4; ++i) {
        addRect(*k.set, fxui::kCloudRects + i,
                UIrect{static_cast<float>((i % 2) * 128), static_cast<float>((i / 2) * 64), 128, 64});
        addRect(*k.set, fxui::kGullFrames + i, UIrect{static_cast<float>(i * 32), 0, 32, 32});
        addRect(*k.set, fxui::kCrabFrames + i, UIrect{static_cast<float>(i * 32), 32, 32, 32});
    }
    // Six frames to a row: frame 13 is column 1 of row 2 and starts at (32, 48).
    for (int i = 0; i < 18; ++i)
        addRect(*k.set, fxui::kWingFrames + i,
                UIrect{static_cast<float>((i % 6) * 32), static_cast<float>((i / 6) * 24), 32, 24});
    uiResources = k.set;

    k.ball.count = 32;
    k.ball.points = new float[32][2];
    for (int i = 0; i < 32; ++i) {
        // The step is a 32nd of a full turn, so the points lie evenly on a circle of radius 1.
        float a = static_cast<float>(i) * 0.19634954f;
        k.ball.points[i][0] = std::cos(a);
        k.ball.points[i][1] = std::sin(a);
    }
    // The shapes all share the one ball; the kit's destructor sets these pointers to null again.
    for (auto& s : fireworkShapes)
        s = &k.ball;
    fireworkShapeCount = 24;

    // A flower of 24 fan triangles spanning -0.5..0.5.
    k.flower = new ShapeSet;
    k.flower->pieces.items = new ShapePiece*[1];
    k.flower->pieces.count = 1;
    auto* piece = new ShapePiece;
    piece->count = 24;
    piece->triangles = new ShapeTriangle[24];
    for (int i = 0; i < 24; ++i) {
        float a0 = static_cast<float>(i) * 0.2617994f, a1 = static_cast<float>(i + 1) * 0.2617994f;
        // The radii alternate so that neighbours meet: triangle 0 goes from 0.45 to 0.5 and
        // triangle 1 from 0.5 back to 0.45. With an even number of triangles the last one ends at
        // 0.45, where the first begins.
        float r0 = i % 2 ? 0.5f : 0.45f, r1 = i % 2 ? 0.45f : 0.5f;
        piece->triangles[i] =
            ShapeTriangle{{0, r0 * std::cos(a0), r1 * std::cos(a1)}, {0, r0 * std::sin(a0), r1 * std::sin(a1)}};
    }
    // Takes a reference for the array slot that is about to hold the piece.
    piece->retain();
    k.flower->pieces.items[0] = piece;
    flowerShape = k.flower;
    // Comes last, when the sprites, the resource set and the shapes are in place.
    initFx();
}

// What the old screen looked like: drawn into the snapshot, as a screen does
// before it starts a transition.
inline void snapshotOldScreen(QMGraphics& g, Kit& k)
{
    // Until the matching end call, drawing goes into the snapshot sprite and not to the screen.
    g.beginRenderToSprite(snapshotSprite);
    const uint32_t corners[4] = {0xFF3050A0u, 0xFF60A0E0u, 0xFF204020u, 0xFF80C060u};
    g.fillRectColours(corners, 0, 0, 800, 600);
    g.drawSpriteRect(k.sheet, UIrect{100, 100, 256, 256});
    g.fillRectColour(0xFFE0E0E0u, 500, 300, 200, 120);
    g.endRenderToSprite();
    snapshotSprite->dirty = 1;
}

// Bursts, texts, coins, fragments, critters and a transition, then some
// steps so that everything is under way.
// The scene's wipe, while its layer keeps it: where its soft edge is.
inline EFFECT_Wipe* wipe = nullptr;

inline void startScene(QMGraphics& g, Kit& k, bool full)
{
    // The fixed seed comes before anything is spawned, so code that draws from qmRand gets the
    // same numbers each time a scene is started, whichever renderer is current.
    qmSrand(5);
    snapshotOldScreen(g, k);
    computeSkyColours(8, 0.5f);
    initClouds();
    setSunPath(1, 50, -64, 140, 238, 0.5f, 62.5f, 200, 330);
    sunState.elapsed = 20;
    sceneHour = 12;
    for (int i = 0; i < 8; ++i) {
        // A wanderer's box is stored as left, top, right, bottom: for i = 3 it is 280, 380, 360,
        // 460. A flutterer's box below is stored as position and size instead. Both are filled in
        // before initScenery runs.
        wanderers[i].box[0] = 100.0f + 60.0f * static_cast<float>(i);
        wanderers[i].box[1] = 380;
        wanderers[i].box[2] = wanderers[i].box[0] + 80;
        wanderers[i].box[3] = 460;
        flutterers[i].boxX = 80.0f * static_cast<float>(i);
        flutterers[i].boxY = 200;
        flutterers[i].boxW = 120;
        flutterers[i].boxH = 120;
    }
    initScenery();
    for (Flutterer& f : flutterers)
        f.flying = 1, f.appear = 2;
    for (int i = 0; i < 6; ++i) {
        // The columns run from x = 120 to 670, inside the 800 wide scene.
        float x = 120.0f + 110.0f * static_cast<float>(i);
        spawnStar(x, 150, 1);
        spawnSplash(x, 420, 1, 1);
        spawnRing(16, x, 250, 60, 40, 6, 24, 0xFFFFE080u, static_cast<unsigned>(i), 1);
        spawnSparkles24(x, 330);
        spawnSparkle(sparkleParticles, x, 360, 40);
        spawnIcePuff(gameParticles, x, 480, 30, 20, 1.5f);
    }
    spawnRisingText(u"+100", 0xFFFFFF00u, 400, 200, 2, 3, nullptr);
    spawnTextParticle(u"ABC", 0xFFFF8080u, 0xFF80FF80u, 300, 120, 2, 2, nullptr);
    for (int i = 0; i < 5; ++i) {
        auto* coin = new EFFECT_Coin(150.0f + 120.0f * static_cast<float>(i), 300, 74, 510, 32, 32);
        // The delays go from 0 to 0.4, so the coins do not all start together.
        coin->delay = 0.1f * static_cast<float>(i);
        addEffect(coin, 6, true);
    }
    addEffect(new EFFECT_Debris(400, 300, 200, 0), 6, true);
    for (int i = 0; i < 3; ++i) {
        Fragment2D* f =
            fireworkFragments->push(particleSheetSprite, UIrect{0, 0, 32, 32}, 200.0f + 200.0f * static_cast<float>(i),
                                    400, 0, -300, 0xFFFFC080u, 0, 8, 0.5f, 0.01f);
        f->burst = 1;
    }
    // Most of the way through, so the live effects show right of its edge.
    wipe = new EFFECT_Wipe;
    wipe->t = 0.6f;
    addEffect(wipe, 7, true);
    if (full) {
        // Every manager at capacity, mostly large additive quads.
        auto fill = [](ParticleMgr* m, float maxHalf) {
            // Takes particles until the manager returns null, so the number follows from its
            // capacity and is not repeated here.
            while (PARTICLE* p = m->take(1)) {
                p->x = p->trailX = static_cast<float>(qmRand() % 800);
                p->y = p->trailY = static_cast<float>(qmRand() % 600);
                p->vx = static_cast<float>(qmRand() % 41) - 20;
                p->vy = static_cast<float>(qmRand() % 41) - 20;
                p->gravity = 0;
                p->drag = 0;
                p->life = 1;
                // Tiny against a life of 1, so the managers stay full while the scene is being
                // drawn.
                p->decayRate = 0.0001f;
                // Spreads the sizes between 4 and maxHalf: with 48, a remainder of 500 gives 4 +
                // 0.5 * 44 = 26. With a maxHalf of 1 the factor is -3, and the sizes run from 4
                // down towards 1.
                p->birthSize = 4 + static_cast<float>(qmRand() % 1000) / 1000.0f * (maxHalf - 4);
                p->deathSize = p->birthSize;
                p->spin = 0.5f;
                p->birthColour = 0xC0FFFFFFu;
                p->deathColour = 0x00FFFFFFu;
                // One lambda fills managers with different particle types, so the extra fields are
                // set only where the cast finds them.
                if (auto* g2 = dynamic_cast<PARTICLE_G*>(p)) {
                    const float c[3][2] = {{-20, -20}, {20, -20}, {-20, 20}};
                    for (int v = 0; v < 3; ++v) {
                        g2->corners[v][0] = c[v][0];
                        g2->corners[v][1] = c[v][1];
                        // Moves the corners from -20..20 to 0..1, so the triangle shows half of
                        // the sheet, cut along its diagonal.
                        g2->uvs[v][0] = (c[v][0] + 20) / 40;
                        g2->uvs[v][1] = (c[v][1] + 20) / 40;
                    }
                    g2->sprite = particleSheetSprite;
                }
                if (auto* t = dynamic_cast<PARTICLE_T*>(p)) {
                    t->setText(u"+10", fxFont(fxui::kTextFont));
                    // Overwrites the random size from above, so the texts are drawn at size 1.
                    t->birthSize = t->deathSize = 1;
                }
            }
        };
        fill(puffParticles, 48);
        fill(lavaParticles, 32);
        fill(gameParticles, 48);
        fill(mapParticles, 32);
        fill(sparkleParticles, 24);
        fill(ringParticles, 48);
        fill(textParticles, 1);
        fill(screenShards, 1);
        fill(imageShards, 1);
        fill(wipeParticles, 48);
    }
    // Twenty steps of 0.016 add up to 0.32 on the scene's clock before the first frame is drawn.
    for (int i = 0; i < 20; ++i) {
        updateFx(0.016f);
        fireworkFragments->update(0.016f);
        fireworkSparkles->update(0.016f);
        updateScenery(0.016f);
        updateClouds(0.016f);
        advanceSun(0.016f);
    }
}

// One step of everything the scene runs.
inline void stepScene()
{
    // The step is fixed and not measured, so two runs with the same number of calls reach the same
    // scene time.
    updateFx(0.016f);
    // The 2D managers are advanced one by one here, with the same step as the rest.
    for (PMgr2D* p : std::initializer_list<PMgr2D*>{rocketSparks, rocketSparkLines, fireworkFragments, fireworkLines,
                                                    fireworkSparkles})
        p->update(0.016f);
    updateScenery(0.016f);
    updateClouds(0.016f);
    advanceSun(0.016f);
}

// The draw order of a landscape screen with a level in front of it.
inline void drawScene(QMGraphics& g)
{
    // Each call takes four corner colours: the first four cover the upper 200 rows and the next
    // four the 400 below, so the two bands meet at y = 200.
    g.fillRectColours(&skyColours[0], 0, 0, 800, 200);
    g.fillRectColours(&skyColours[4], 0, 200, 800, 400);
    // From here on the order is back to front, and each call paints over the ones before it.
    drawClouds(&g, 0);
    drawSun(&g);
    drawSunReflection(&g);
    drawWanderers(&g);
    drawFlutterers(&g);
    fireworkFragments->drawReflected(&g, 200, 330);
    // The mode is set on the shared manager and stays set after this frame.
    fireworkSparkles->blendMode = 18;
    fireworkSparkles->draw(&g);
    drawEffectLayer(&g, 2);
    drawEffectLayer(&g, 4);
    drawEffectLayer(&g, 6);
    gameParticles->draw(&g);
    mapParticles->draw(&g);
    // The wipe was added to layer 7, so it is drawn last and covers the particles as well as the
    // lower layers.
    drawEffectLayer(&g, 7);
}

} // namespace busy
