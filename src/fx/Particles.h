#pragma once
// Fixed-capacity particle managers. Each owns capacity particle objects of
// its own kind (createParticle), made all at once by its first update;
// entries 0 .. count-1 are live, the rest free. A spawn takes the first
// free one (keeping whatever fields the spawner does not set), a dead one
// swaps with the last live one, so nothing is allocated while a frame runs.
#include <cstdint>

#include "render/UIrect.h"

class QMGraphics;
class QMSprite;
class UIfont;

struct PARTICLE {
    PARTICLE() = default;
    PARTICLE(const PARTICLE&) = delete;
    PARTICLE& operator=(const PARTICLE&) = delete;
    virtual ~PARTICLE() = default;

    float startDelay = 0.0f; // neither drawn nor moved while above 0
    float holdDelay = 0.0f;  // then drawn but frozen while above 0
    float x = 0.0f, y = 0.0f;
    float trailX = 0.0f, trailY = 0.0f;
    float life = 0.0f;      // 1 at birth, falling to 0
    float lifetime = 0.0f;  // kept beside the rate; nothing reads it
    float decayRate = 0.0f; // life lost per second
    float vx = 0.0f, vy = 0.0f;
    float gravity = 1.0f;
    float drag = 0.0f;
    float birthSize = 0.0f, deathSize = 0.0f; // half-sizes; the scale for text
    float angle = 0.0f, spin = 0.0f;
    uint32_t birthColour = 0, deathColour = 0;
    uint8_t rampMode = 0; // 0 normal, 1 pulse (text)
    QMSprite* sprite = nullptr;
};

struct PARTICLE_I : PARTICLE {
    UIrect srcRect;
};

struct PARTICLE_G : PARTICLE {
    float corners[3][2] = {}; // offsets from the position
    float uvs[3][2] = {};     // texture coordinates 0..1
};

struct PARTICLE_T : PARTICLE {
    static constexpr int kMaxUnits = 32;
    // Keeps at most 32 units of the text; the width is 0 without a font.
    void setText(const char16_t* text, UIfont* f);

    char16_t text[kMaxUnits + 1] = {};
    float textWidth = 0.0f;
    UIfont* font = nullptr;
};

class ParticleMgr {
public:
    explicit ParticleMgr(unsigned capacity);
    ParticleMgr(const ParticleMgr&) = delete;
    ParticleMgr& operator=(const ParticleMgr&) = delete;
    virtual ~ParticleMgr();

    // One particle object of the kind this manager moves and draws.
    virtual PARTICLE* createParticle();
    // Each update first makes the particle objects, while there are none.
    virtual void update(float dt);
    virtual void draw(QMGraphics* g);

    // The next free particle when n more fit, else null. Only one is
    // reserved: n asks for headroom. Both delays and the ramp mode are
    // cleared; image and triangle managers also hand over their picture. A
    // take before the first update makes the particle objects first.
    PARTICLE* take(unsigned n = 1);

    ParticleMgr* next = nullptr; // the next manager on the same layer
    PARTICLE** particles = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    int blendFlag = 0; // 0: the sprites' own modes; else forced while drawing

protected:
    // Every entry filled by createParticle, unless the first already is.
    void createParticles();
    // The physics step over the live particles; the hold delay only when asked.
    void step(float dt, bool withHold);
    virtual void onTake(PARTICLE*) {}
    // A particle that aged in this step and lives on, before it moves. A
    // particle still waiting out a delay has not aged.
    virtual void onAged(PARTICLE*) {}
    void setForcedBlend(QMGraphics* g) const;
    void resetBlend(QMGraphics* g) const;
};

class ParticleMgrI : public ParticleMgr {
public:
    ParticleMgrI(unsigned capacity, QMSprite* sprite, const UIrect* src);
    PARTICLE* createParticle() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;

    QMSprite* sprite;
    UIrect srcRect;

protected:
    void onTake(PARTICLE* p) override;
};

// Quads animated through a 4 x 4 atlas of 32 x 32 frames by their life.
class ParticleMgrVolcano : public ParticleMgrI {
public:
    ParticleMgrVolcano(unsigned capacity, QMSprite* sprite);
    // The atlas cell a particle of that life shows.
    static UIrect frameRect(float life);

protected:
    // The cell follows the life each time the particle ages; while it waits
    // out a delay it keeps the one it shows.
    void onAged(PARTICLE* p) override;
};

// Textured triangles cut from the manager's one picture, one batch.
class ParticleMgrG : public ParticleMgrI {
public:
    ParticleMgrG(unsigned capacity, QMSprite* sprite);
    PARTICLE* createParticle() override;
    void draw(QMGraphics* g) override;

protected:
    void onTake(PARTICLE* p) override;
};

// Textured triangles, each with its own picture.
class ParticleMgrG2 : public ParticleMgrG {
public:
    ParticleMgrG2(unsigned capacity, QMSprite* sprite);
    void draw(QMGraphics* g) override;
};

// Rotated text, centred on each particle.
class ParticleMgrT : public ParticleMgr {
public:
    ParticleMgrT(unsigned capacity, UIfont* font);
    PARTICLE* createParticle() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;

    UIfont* font;
};

// Channel by channel, the integer part of t x to + (1 - t) x from.
uint32_t blendColour(uint32_t to, uint32_t from, float t);
// The colour of a quad or triangle particle.
uint32_t particleColour(const PARTICLE& p);
// The colour of a text particle, by its ramp mode.
uint32_t textParticleColour(const PARTICLE& p);

// One triangle of the triangle managers, the firework reflections and the
// flower pieces: three points, their texture points and colours, in that
// order, handed to QMGraphics::triangleUVColours.
void drawTexturedTriangle(QMGraphics* g, const float pts[3][2], const float uvs[3][2], const uint32_t colours[3]);
