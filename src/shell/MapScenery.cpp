/*
 * Dresses the map according to the level set's kind, 0 to 2, and draws its moving parts.
 * chooseLayers() shows one decoration variant per layer and keeps the pointers in layers_, where
 * drawCrossers() later finds its horizontal origin. placeCritters() and startAmbience() turn the
 * same kind into settings for the shared wanderers, flutterers, sun and sound emitters.
 * mapFirework() fills the shared particle managers, and drawFireworkSea() mirrors what they hold
 * in the water. drawWater() and drawCrossers() read phases and positions but do not advance them.
 */
#include "shell/MapMode.h"
#include "shell/MapModeParts.h"

// The map's scenery by set kind: its layers, critters, ambient sounds, fireworks over the bay, the water and the
// crossers.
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
#include "widgets/LevelButtonW.h"
#include "widgets/MapPanels.h"
#include "widgets/PivotButtonW.h"
#include "widgets/HudButtons.h"
#include "widgets/WidgetHelpers.h"
#include "widgets/WidgetSlots.h"

using namespace mapparts;

namespace {

// The decoration variant of each kind, under the far, middle and near layers.
const int kLayerParents[3] = {uires::wid::W_MAP_FAR, uires::wid::W_MAP_MID, uires::wid::W_MAP_NEAR};
// Rows follow the order of kLayerParents and columns follow the set kind, so [1][2] is the middle
// layer's tiki variant. A new kind needs a column here and a wider clamp in chooseLayers().
const int kLayerVariants[3][3] = {
    {uires::wid::W_MAP_FAR_FIREWORK, uires::wid::W_MAP_FAR_SMOOTHIE, uires::wid::W_MAP_FAR_TIKI},
    {uires::wid::W_MAP_MID_FIREWORK, uires::wid::W_MAP_MID_SMOOTHIE, uires::wid::W_MAP_MID_TIKI},
    {uires::wid::W_MAP_NEAR_FIREWORK, uires::wid::W_MAP_NEAR_SMOOTHIE, uires::wid::W_MAP_NEAR_TIKI},
};

// The map's ambient sounds: which set kinds (bit 1 << kind) hear each one and
// its burst, gap, volume, pitch and pan values.
struct MapEmitter {
    const char* sample;
    unsigned kinds;
    int burstMin, burstExtra;
    float insideBase, insideExtra, betweenBase, betweenExtra, volMin, volMax, pitchMin, pitchMax;
    bool pan;
    // Only emitters with this flag have their countdown zeroed by startAmbience(); the others keep
    // the one they were created with.
    bool startNow = false;
};

// Each bit must equal 1 << kind, because startAmbience() builds its mask from the kind number.
constexpr unsigned kFireworkSet = 1, kSmoothieSet = 2, kTikiSet = 4, kEverySet = 7;

// One sample may have several rows, and each matching row becomes an emitter of its own: kind 1
// gets two seagulls, the second one quieter.
constexpr MapEmitter kMapEmitters[] = {
    {"sfx\\beach\\beachWaves.wav", kSmoothieSet, 1, 0, 0, 0, -1.5f, 1.0f, 0.5f, 1.0f, 0.9f, 1.1f, false, true},
    {"sfx\\beach\\seagull.wav", kSmoothieSet | kTikiSet, 1, 0, 0, 0, 5, 10, 1.0f, 1.0f, 0.9f, 1.1f, true},
    {"sfx\\beach\\seagull.wav", kSmoothieSet, 1, 0, 0, 0, 4, 11, 0.5f, 0.75f, 0.9f, 1.1f, true},
    {"sfx\\jungle\\chirp1.wav", kFireworkSet, 1, 0, 0, 0, 5, 12, 0.25f, 0.5f, 1, 1, true},
    {"sfx\\jungle\\chirp2.wav", kEverySet, 1, 0, 0, 0, 4, 12, 0.25f, 0.5f, 1, 1, true},
    {"sfx\\jungle\\chirp3.wav", kEverySet, 1, 0, 0, 0, 6, 16, 0.25f, 0.5f, 1, 1, true},
    {"sfx\\jungle\\chirp_short2.wav", kEverySet, 4, 3, 0, 0, 5, 25, 0.25f, 0.5f, 1, 1, true},
    {"sfx\\jungle\\tweet1.wav", kEverySet, 2, 0, 0, 0, 10, 20, 0.25f, 0.5f, 1, 1, true},
};

} // namespace

void MapMode::chooseLayers()
{
    // Without a current set the map falls back to kind 0, and a kind out of range is clamped so
    // that it always picks a column.
    const int kind = currentLevelSet ? std::clamp(currentLevelSet->kind, 0, 2) : 0;
    for (int l = 0; l < 3; ++l) {
        // Cleared first, so a failed lookup leaves null and not the layer of a set shown earlier.
        layers_[l] = nullptr;
        for (int k = 0; k < 3; ++k) {
            UIwidget* w =
                uiResources ? uiResources->findWidgetPath(uires::tree::TREE_MAP, kLayerParents[l], kLayerVariants[l][k])
                            : nullptr;
            // Variants of the other kinds are hidden explicitly, since the same tree serves every
            // set and may still show the previous one.
            if (w)
                w->setVisible(k == kind);
            if (w && k == kind)
                layers_[l] = w;
        }
    }
    // The foreground has no variants. Its pointer is kept because drawCrossers() takes the
    // walkers' origin from its first child.
    layers_[3] = uiResources ? uiResources->findWidgetPath(uires::tree::TREE_MAP, uires::wid::W_MAP_NEAR,
                                                           uires::wid::W_MAP_FOREGROUND)
                             : nullptr;
}

void MapMode::placeCritters(int kind)
{
    // The first three wanderers share the box from 0 to 256 at half speed; the other five get the
    // box from 256 to 512 at full speed.
    for (int i = 0; i < 8; ++i) {
        if (i < 3)
            setBox(wanderers[i], 0, 0, 256, 256, 0.5f);
        else
            setBox(wanderers[i], 256, 256, 512, 512, 1.0f);
    }
    initScenery();
    // The flags of the last three are written after initScenery(), so they hold whatever that call
    // leaves behind. The flutterers below are handled the same way.
    for (int i = 5; i < 8; ++i)
        wanderers[i].active = 1;
    setSunPath(kind == 1 ? 0 : 1, 720, 90, 720, 90, 1.0f, 10, 300, 350);
    if (kind == 1)
        computeSkyColours(2, 0);
    // Kind 1 confines the flutterers to a flat band, 150 high from 200, at half scale; the other
    // kinds use a box that begins outside the screen's top left corner.
    for (Flutterer& f : flutterers) {
        f.boxX = -128;
        f.boxY = kind == 1 ? 200 : -128;
        f.boxW = 928;
        f.boxH = kind == 1 ? 150 : 528;
        f.scale = kind == 1 ? 0.5f : 1.0f;
    }
    for (int i = 5; i < 8; ++i)
        flutterers[i].present = 1;
    sceneHour = kind == 0 ? 12.0f : 0.0f;
}

void MapMode::startAmbience(int kind)
{
    // The clamp keeps the shift within the table's three bits: kind 2 gives 4, which matches
    // kTikiSet and kEverySet but not kSmoothieSet.
    const unsigned bit = 1u << std::clamp(kind, 0, 2);
    for (const MapEmitter& e : kMapEmitters) {
        if (!(e.kinds & bit))
            continue;
        AmbientEmitter* a =
            addAmbientEmitter(GameAssets::sample(e.sample), e.burstMin, e.burstExtra, e.insideBase, e.insideExtra,
                              e.betweenBase, e.betweenExtra, e.volMin, e.volMax, e.pitchMin, e.pitchMax, e.pan);
        // The emitter may be null, in which case the sound is skipped and the loop goes on with
        // the next row.
        if (a && e.startNow)
            a->countdown = 0;
    }
}

// The child stays within one unit of its base and repeats whenever the phase grows by pi.
float MapMode::bobY(float base, float phase) { return base + std::cos(2 * phase); }

// The shift stays between -1 and 1 and repeats after a fifth of a full turn of the phase.
float MapMode::stripShift(float phase) { return std::cos(5 * phase); }

void MapMode::mapFirework()
{
    static const uint32_t kColours[] = {0xFFFF8080u, 0xFF80FF80u, 0xFF8080FFu, 0xFFFFFF80u, 0xFF80FFFFu, 0xFFFF80FFu};
    // The pop and the crackle start late, as the level screen's do: the
    // burst is far out over the bay.
    playDelayedSfx(distantPopSample, 1.0f, 0.9f + 0.2f * unitRand(), kFarPopDelayFrames);
    if (frand01() < 0.5f)
        playDelayedSfx(crackleSamples[irand(2)], 1.0f, 1.0f, kFarCrackleDelayFrames);
    const float x = 300 + 400 * unitRand();
    const float y = 200 * unitRand();
    const uint32_t colour = kColours[irand(6)];
    const UIrect fragmentSrc{0, 0, 32, 32};
    const UIrect sparkleSrc{0, 64, 32, 32};
    // Every value is drawn on its own line, so the generator's order is the
    // order written here.
    for (int i = 0; i < 32; ++i) {
        // Keeps the colour's low 24 bits and draws a new alpha from 128 to 255: 0xFFFF8080 with a
        // draw of 0 becomes 0x80FF8080.
        const uint32_t c = (colour & 0xFFFFFFu) | (static_cast<uint32_t>(128 + irand(128)) << 24);
        // About one particle in ten is a fragment that bursts again; the rest are a plain fragment
        // paired with a yellow sparkle.
        if (frand01() < 0.1f) {
            if (!fireworkFragments)
                continue;
            // A draw of 0 gives -144 and a draw of 96 gives 0, so the spread is even to both
            // sides, while vy below starts at -192 and does not turn downwards.
            const float vx = 1.5f * (frand(192) - 96);
            const float vy = 1.5f * (frand(128) - 128);
            const float size = 8 + frand(2);
            if (Fragment2D* f =
                    fireworkFragments->push(particleSheetSprite, fragmentSrc, x, y, vx, vy, c, 0, size, 2.0f, 0)) {
                // The burst is armed on the pushed fragment, if there is one. A draw of 0.5 sets
                // the time to 0.625, well inside the fragment's life of 2.
                f->burst = 1;
                f->burstTime = 0.5f + 0.25f * unitRand();
            }
        } else {
            // All eight values are drawn even when a manager is null, so a missing manager does
            // not shift the random sequence in this branch.
            const float vx = frand(256) - 128;
            const float vy = frand(256) - 256;
            const float size = 8 + frand(2);
            const float life = 1 + frand(2);
            if (fireworkFragments)
                fireworkFragments->push(particleSheetSprite, fragmentSrc, x, y, vx, vy, c, 0, size, life, 0.04f);
            const float sparkVx = frand(256) - 128;
            const float sparkVy = frand(256) - 256;
            const float sparkSize = 10 + frand(2);
            const float sparkLife = 2 + frand(2);
            if (fireworkSparkles)
                fireworkSparkles->push(particleSheetSprite, sparkleSrc, x, y, sparkVx, sparkVy, 0xFFFFFF00u, 0,
                                       sparkSize, sparkLife, 0.04f);
        }
    }
}

void MapMode::drawFireworkSea(QMGraphics* g)
{
    drawSun(g);
    drawSunReflection(g);
    int cx = 0, cy = 0, cw = 0, ch = 0;
    g->getClipRect(cx, cy, cw, ch);
    // Reflections are cut to at most 300 rows of the current clip: a height of 600 becomes 300,
    // while 200 stays as it is.
    g->setClipRect(cx, cy, cw, std::min(ch, 300));
    const float h = static_cast<float>(gameHeight());
    if (fireworkFragments) {
        fireworkFragments->blendMode = 18;
        fireworkFragments->drawReflectedSparkles(g, 321, 400);
    }
    if (fireworkLines) {
        fireworkLines->blendMode = 18;
        // The rectangles are squeezed into the part below the mirror line at 321; a game height of
        // 600 gives a factor of 279 / 600 = 0.465.
        fireworkLines->drawReflectedRects(g, 321, (h - 321) / h);
    }
    if (fireworkSparkles)
        fireworkSparkles->drawReflected(g, 321, 400);
    // The saved clip and the blend state must be restored here, or whatever is drawn next inherits
    // the reflections' settings.
    g->setClipRect(cx, cy, cw, ch);
    resetBlend(g);
}

void MapMode::drawWater(QMGraphics* g)
{
    UIwidget* water = uiWidget(uires::wid::W_MAP_WATER);
    if (!water)
        return;
    if (QMSprite* sheet = uiResources ? uiResources->images.get(uires::img::IMG_TIKI_WATER) : nullptr) {
        const float x = water->absX, w = water->w;
        // Draws 37 strips of two rows each, from y 396 down to 470, taking the sheet's rows 156 to
        // 230. Each has its own phase, which makes the surface ripple.
        for (int i = 0; i < kStrips - 1; ++i) {
            const float shift = stripShift(stripPhases[i]);
            const float y = 396.0f + 2 * i, v = 156.0f + 2 * i;
            g->drawSpriteCoords(sheet, x, y, x + w, y + 2, shift, v, w + shift, v + 2);
        }
    }
    UIwidget* bobbers = uiTree(uires::tree::TREE_TIKI_BOBBERS);
    if (!bobbers)
        return;
    bobbers->x = water->absX;
    bobbers->y = 380;
    int i = 0;
    // Children are matched to bases and phases by their order in the tree, so reordering them
    // swaps their motion. Children beyond kBobbers keep their y.
    for (UIwidget* c = bobbers->firstChild; c && i < kBobbers; c = c->nextSibling, ++i)
        c->y = bobY(bobBases[i], bobPhases[i]);
    // The positions were changed just above, so the tree is placed again before it is drawn, over
    // the strips.
    bobbers->place();
    bobbers->draw(g);
}

void MapMode::drawCrossers(QMGraphics* g)
{
    UIwidgetI* picture = asImage(uiTree(uires::tree::TREE_CROSSER_NEAR_B));
    if (!picture || !uiResources)
        return;
    // Adding the foreground child's x ties the walkers to that layer as it moves; without the
    // layer they are drawn from 0.
    const float origin = layers_[3] && layers_[3]->firstChild ? layers_[3]->firstChild->x : 0;
    const Crosser* order[2] = {&crossers[kCrossers[0]], &crossers[kCrossers[1]]};
    // The walker with the smaller y is drawn first, so the one lower on the screen covers it where
    // they overlap.
    if (order[0]->y > order[1]->y)
        std::swap(order[0], order[1]);
    for (const Crosser* c : order) {
        // The eight frame rectangles must have consecutive ids. A frame outside 0 to 7 is clamped,
        // so 9 would show the last one.
        const UIrect* r = uiResources->rects.get(uires::rect::RECT_CROSSER_0 + std::clamp(c->frame, 0, 7));
        if (!r)
            continue;
        // One image widget serves both walkers, so position, source and size are all rewritten
        // before each draw.
        picture->x = origin + c->x;
        picture->y = c->y;
        picture->sourceRect = *r;
        picture->w = r->w;
        picture->h = r->h;
        picture->place();
        picture->draw(g);
    }
}
