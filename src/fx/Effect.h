#pragma once
// Short-lived visual effects and the eight drawing layers that own them.
// An effect is made by game code from its class's pool, handed to a layer
// with addEffect, updated once per step and drawn when its screen draws the
// layer; the layer deletes it as soon as its update answers false. A layer
// also draws the particle managers attached to it, which it does not own.
class QMGraphics;
class QMSprite;
class ParticleMgr;

class EFFECT {
public:
    EFFECT() = default;
    EFFECT(const EFFECT&) = delete;
    EFFECT& operator=(const EFFECT&) = delete;
    virtual ~EFFECT() = default;
    // Advances by dt seconds; false means finished.
    virtual bool update(float dt) = 0;
    virtual void draw(QMGraphics* g) = 0;
    // The kind a game gives the effects it waits for (hasType,
    // anyEffectOfType); 0 for the rest.
    virtual int kind() const { return 0; }

    EFFECT* next = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    float t = 0.0f;
    float delay = 0.0f;
};

class EffectLayer {
public:
    EffectLayer() = default;
    EffectLayer(const EffectLayer&) = delete;
    EffectLayer& operator=(const EffectLayer&) = delete;
    ~EffectLayer();

    void append(EFFECT* e);
    void prepend(EFFECT* e);
    // Deletes every effect and empties the attached managers, unless the
    // layer is not clearable; then it leaves everything as it is.
    void clear();
    void update(float dt);
    void draw(QMGraphics* g);
    void addParticleMgr(ParticleMgr* mgr);
    bool hasEffects() const { return head != nullptr; }
    bool hasType(int kind) const;

    EFFECT* head = nullptr;
    EFFECT* tail = nullptr;
    ParticleMgr* particleMgrs = nullptr;
    bool drawMgrsAfter = true;
    int blendMode = -1;
    bool clearable = true;
};

// The layer table. Indices are taken as unsigned: a negative one is too large.
void initEffectLayers(int n);
// Safe to call when the layers were never made (a failed load).
void shutdownEffectLayers();
// The layer index is clamped to the last layer.
void addEffect(EFFECT* effect, int layer, bool atTail);
void attachParticleMgr(int layer, ParticleMgr* mgr);
EffectLayer* getEffectLayer(int i);
void updateEffectLayers(float dt);
// Nothing when i is out of range.
void updateEffectLayer(float dt, int i);
void drawEffectLayer(QMGraphics* g, int i);
void clearEffectLayers();
bool anyEffects();
bool anyEffectOfType(int kind);
