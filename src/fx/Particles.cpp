/*
 * Keeps the pooled particles moving and turns the live ones into quads, triangles or text. A
 * spawner takes an entry from a manager and fills in its fields. The step in the base class then
 * runs down the delays, ages and moves the entry, and the draw of the derived manager derives size
 * and colour from its remaining life. Each manager makes its own particle type in createParticle,
 * and its draw and hooks cast back to that type, so these overrides have to change together.
 */
#include "fx/Particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "render/GDMath.h"
#include "render/QMFont.h"
#include "render/QMGraphics.h"

// Copies the text into the particle and measures the stored copy, not s, so a text cut at the
// limit is centred by what is really shown. A null s leaves an empty text.
void PARTICLE_T::setText(const char16_t* s, UIfont* f)
{
    font = f;
    int n = 0;
    if (s)
        for (; n < kMaxUnits && s[n]; ++n)
            text[n] = s[n];
    // n is at most kMaxUnits, and the array has one unit more, so the terminator fits. It has to
    // be in place before the width is measured.
    text[n] = 0;
    textWidth = f ? f->width(text) : 0.0f;
}

// ------------------------------------------------------------------ colours

uint32_t blendColour(uint32_t to, uint32_t from, float t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float a = static_cast<float>((to >> shift) & 0xFF);
        float b = static_cast<float>((from >> shift) & 0xFF);
        // Truncates rather than rounds: t 0.25 between 255 and 0 gives 63.75, stored as 63. The
        // clamp below keeps a t outside 0..1 from spilling into the neighbouring channel.
        int v = static_cast<int>(t * a + (1.0f - t) * b);
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// The squared life moves the colour away from birth early: at life 0.5 only a quarter of the birth
// colour is left.
uint32_t particleColour(const PARTICLE& p) { return blendColour(p.birthColour, p.deathColour, p.life * p.life); }

uint32_t textParticleColour(const PARTICLE& p)
{
    if (p.rampMode != 1) {
        float u = 1.0f - p.life;
        // The opposite curve to the quads: at life 0.5 the weight is 1 - 0.25, so three quarters
        // of the birth colour remain and the change comes late.
        return blendColour(p.birthColour, p.deathColour, 1.0f - u * u);
    }
    // Pulse: the second colour at mid-life, the first at both ends. The
    // difference may be negative, so each channel is worked out signed.
    float u = 1.0f - p.life;
    float f = u <= 0.5f ? 2.0f * u : 2.0f * (1.0f - u);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int a = static_cast<int>((p.birthColour >> shift) & 0xFF);
        int b = static_cast<int>((p.deathColour >> shift) & 0xFF);
        int v = static_cast<int>(static_cast<float>(a) + f * static_cast<float>(b - a));
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

void drawTexturedTriangle(QMGraphics* g, const float pts[3][2], const float uvs[3][2], const uint32_t colours[3])
{
    g->triangleUVColours(pts[0][0], pts[0][1], pts[1][0], pts[1][1], pts[2][0], pts[2][1], uvs[0][0], uvs[0][1],
                         uvs[1][0], uvs[1][1], uvs[2][0], uvs[2][1], colours[0], colours[1], colours[2]);
}

// ------------------------------------------------------------------ base

ParticleMgr::ParticleMgr(unsigned cap) : capacity(cap)
{
    // The entries start as null, which is how createParticles knows that nothing has been made
    // yet.
    particles = cap ? new PARTICLE* [cap] {} : nullptr;
}

ParticleMgr::~ParticleMgr()
{
    for (unsigned i = 0; i < capacity; ++i)
        delete particles[i];
    delete[] particles;
}

PARTICLE* ParticleMgr::createParticle() { return new PARTICLE; }

// Not done in the constructor, because a virtual call there would reach the base createParticle
// and fill the pool with the wrong type.
void ParticleMgr::createParticles()
{
    // One entry speaks for all: they are filled together, and later swaps only reorder them.
    if (capacity == 0 || particles[0])
        return;
    for (unsigned i = 0; i < capacity; ++i)
        particles[i] = createParticle();
}

PARTICLE* ParticleMgr::take(unsigned n)
{
    // The sum is taken in 64 bits so a large n cannot wrap. The second test matters for n = 0 on a
    // full pool, where the first would pass and count would index past the end.
    if (static_cast<uint64_t>(count) + n > capacity || count >= capacity)
        return nullptr;
    // The particles are the first update's to make; a take before it would
    // otherwise hand out an entry that holds none.
    createParticles();
    PARTICLE* p = particles[count++];
    p->startDelay = 0.0f;
    p->holdDelay = 0.0f;
    p->rampMode = 0;
    onTake(p);
    return p;
}

void ParticleMgr::step(float dt, bool withHold)
{
    createParticles();
    uint32_t i = 0;
    while (i < count) {
        PARTICLE* p = particles[i];
        // While a start delay runs the particle does not age. The update that uses it up does
        // nothing else, and the time left over is dropped.
        if (p->startDelay > 0.0f) {
            p->startDelay -= dt;
            ++i;
            continue;
        }
        if (withHold && p->holdDelay > 0.0f) {
            p->holdDelay -= dt;
            ++i;
            continue;
        }
        float loss = dt * p->decayRate;
        p->life -= loss;
        if (p->life < 0.0f) {
            // The last live particle comes into slot i without having been stepped, so i stays put
            // and the next pass handles it.
            std::swap(particles[i], particles[count - 1]);
            --count;
            continue;
        }
        onAged(p);
        // The trail closes a tenth of its gap to the position on each step, whatever dt is, and
        // uses the position from before the move.
        p->trailX = 0.1f * p->x + 0.9f * p->trailX;
        p->trailY = 0.1f * p->y + 0.9f * p->trailY;
        // Velocity changes before position, so this step already moves with the new speed. Gravity
        // 1 adds 10 to vy per second; drag 2 with dt 0.05 removes a tenth of the velocity.
        p->vy += p->gravity * 10.0f * dt;
        p->vx -= dt * p->vx * p->drag;
        p->vy -= dt * p->vy * p->drag;
        p->x += dt * p->vx;
        p->y += dt * p->vy;
        p->angle += dt * p->spin;
        ++i;
    }
}

void ParticleMgr::update(float dt)
{
    // Plain particles only age.
    createParticles();
    uint32_t i = 0;
    while (i < count) {
        PARTICLE* p = particles[i];
        // Neither delay is looked at here, so a particle in a plain manager ages from the first
        // update.
        p->life -= dt * p->decayRate;
        if (p->life < 0.0f) {
            std::swap(particles[i], particles[count - 1]);
            --count;
            continue;
        }
        ++i;
    }
}

void ParticleMgr::draw(QMGraphics*) {}

void ParticleMgr::setForcedBlend(QMGraphics* g) const
{
    if (blendFlag != 0)
        g->setBlendMode(blendFlag | BlendLocked);
}

void ParticleMgr::resetBlend(QMGraphics* g) const
{
    // A flag of 0 skips this call, but the unlock below is sent in either case.
    if (blendFlag != 0)
        g->setBlendMode(BlendLocked);
    g->setBlendMode(BlendUnlock);
}

// ------------------------------------------------------------------ quads

ParticleMgrI::ParticleMgrI(unsigned cap, QMSprite* s, const UIrect* src)
    : ParticleMgr(cap), sprite(s), srcRect(src ? *src : UIrect{})
{
}

PARTICLE* ParticleMgrI::createParticle() { return new PARTICLE_I; }

void ParticleMgrI::onTake(PARTICLE* p)
{
    p->sprite = sprite;
    // The cast relies on createParticle making PARTICLE_I objects; a subclass that makes another
    // type has to override this hook too.
    static_cast<PARTICLE_I*>(p)->srcRect = srcRect;
}

void ParticleMgrI::update(float dt) { step(dt, true); }

void ParticleMgrI::draw(QMGraphics* g)
{
    setForcedBlend(g);
    // Runs from the last entry to the first, so entry 0 is drawn over the others.
    for (uint32_t k = count; k-- > 0;) {
        const PARTICLE_I* p = static_cast<const PARTICLE_I*>(particles[k]);
        if (p->startDelay > 0.0f)
            continue;
        // Goes from birthSize at life 1 to deathSize at life 0: sizes 4 and 10 give 7 at life 0.5.
        float s = p->deathSize - (p->deathSize - p->birthSize) * p->life;
        uint32_t colour = particleColour(*p);
        // e and f are the half-size turned by the angle. At angle 0, f is 0 and the corners go out
        // as upper left, upper right, lower left, lower right.
        float c = std::cos(p->angle), n = std::sin(p->angle);
        float e = s * c, f = s * n;
        g->drawSpritePointsSubColour(p->sprite, colour, Vec2(p->x - e - f, p->y - e + f),
                                     Vec2(p->x + e - f, p->y - e - f), Vec2(p->x - e + f, p->y + e + f),
                                     Vec2(p->x + e + f, p->y + e - f), p->srcRect);
    }
    resetBlend(g);
}

// ------------------------------------------------------------------ atlas

namespace {
const UIrect kCell32{0, 0, 32, 32};
}

ParticleMgrVolcano::ParticleMgrVolcano(unsigned cap, QMSprite* s) : ParticleMgrI(cap, s, &kCell32) {}

// Over a life the frames count down from 8 to 0 and then up from 0 to 15. Life 0.25 gives n = 6
// and frame 9, which is column 1, row 2, so the cell starts at 32, 64.
UIrect ParticleMgrVolcano::frameRect(float life)
{
    int n = static_cast<int>(life * 24.0f);
    if (n < 0)
        n = 0;
    if (n > 24)
        n = 24;
    int frame = n < 16 ? 15 - n : n - 16;
    return UIrect{32.0f * static_cast<float>(frame % 4), 32.0f * static_cast<float>(frame / 4), 32.0f, 32.0f};
}

void ParticleMgrVolcano::onAged(PARTICLE* p) { static_cast<PARTICLE_I*>(p)->srcRect = frameRect(p->life); }

// ------------------------------------------------------------------ triangles

ParticleMgrG::ParticleMgrG(unsigned cap, QMSprite* s) : ParticleMgrI(cap, s, nullptr) {}

PARTICLE* ParticleMgrG::createParticle() { return new PARTICLE_G; }

// Must not fall back to the quad version: a PARTICLE_G has no srcRect, and the cast there would
// write over its corners.
void ParticleMgrG::onTake(PARTICLE* p) { p->sprite = sprite; }

namespace {

// Turns the corner offsets by the angle in the same direction as the quad corners, then adds the
// position.
void placeTriangle(const PARTICLE_G& p, float pts[3][2])
{
    float c = std::cos(p.angle), n = std::sin(p.angle);
    for (int k = 0; k < 3; ++k) {
        float dx = p.corners[k][0], dy = p.corners[k][1];
        pts[k][0] = p.x + dx * c + dy * n;
        pts[k][1] = p.y - dx * n + dy * c;
    }
}

} // namespace

void ParticleMgrG::draw(QMGraphics* g)
{
    if (count == 0)
        return;
    setForcedBlend(g);
    g->setCullMode(CullNone);
    // count is an upper limit for the batch, as particles still in their start delay are skipped
    // below.
    g->beginTriangles(static_cast<int>(count), sprite);
    for (uint32_t i = 0; i < count; ++i) {
        const PARTICLE_G* p = static_cast<const PARTICLE_G*>(particles[i]);
        if (p->startDelay > 0.0f)
            continue;
        float pts[3][2];
        placeTriangle(*p, pts);
        uint32_t c = particleColour(*p);
        const uint32_t colours[3] = {c, c, c};
        drawTexturedTriangle(g, pts, p->uvs, colours);
    }
    g->endTriangles();
    resetBlend(g);
}

ParticleMgrG2::ParticleMgrG2(unsigned cap, QMSprite* s) : ParticleMgrG(cap, s) {}

void ParticleMgrG2::draw(QMGraphics* g)
{
    if (count == 0)
        return;
    setForcedBlend(g);
    g->setCullMode(CullNone);
    for (uint32_t i = 0; i < count; ++i) {
        const PARTICLE_G* p = static_cast<const PARTICLE_G*>(particles[i]);
        if (p->startDelay > 0.0f)
            continue;
        float pts[3][2];
        placeTriangle(*p, pts);
        uint32_t c = particleColour(*p);
        const uint32_t colours[3] = {c, c, c};
        // A batch takes a single picture, so each triangle opens its own with the sprite stored in
        // the particle.
        g->beginTriangles(1, p->sprite);
        drawTexturedTriangle(g, pts, p->uvs, colours);
        g->endTriangles();
    }
    resetBlend(g);
}

// ------------------------------------------------------------------ text

ParticleMgrT::ParticleMgrT(unsigned cap, UIfont* f) : ParticleMgr(cap), font(f) {}

PARTICLE* ParticleMgrT::createParticle() { return new PARTICLE_T; }

void ParticleMgrT::update(float dt) { step(dt, false); }

void ParticleMgrT::draw(QMGraphics* g)
{
    setForcedBlend(g);
    for (uint32_t i = 0; i < count; ++i) {
        const PARTICLE_T* p = static_cast<const PARTICLE_T*>(particles[i]);
        if (p->startDelay > 0.0f)
            continue;
        float s = p->deathSize - (p->deathSize - p->birthSize) * p->life;
        uint32_t colour = textParticleColour(*p);
        float c = std::cos(p->angle), n = std::sin(p->angle);
        g->setCullMode(CullNone);
        if (!p->font)
            continue;
        // The x axis is (c, n), where quads use (c, -n), so the same angle turns text the other
        // way.
        Vec2 xAxis(c, n), yAxis(-n, c);
        float hx = p->textWidth * s / 2.0f;
        float hy = static_cast<float>(p->font->lineHeight) * s / 2.0f;
        // Steps back half the scaled width and height along the turned axes, which keeps the
        // centre on the particle. Width 100 and line height 20 at scale 2 and angle 0 start the
        // text at x - 100, y - 20.
        Vec2 origin(p->x - xAxis.x * hx - yAxis.x * hy, p->y - xAxis.y * hx - yAxis.y * hy);
        p->font->drawAlongAxes(g, p->text, colour, origin, xAxis, yAxis, s);
    }
    resetBlend(g);
}
