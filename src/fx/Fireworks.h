#pragma once
// Firework fragments: fixed pools of 2D fragments that fly with gravity and
// drag, fade, and (when flagged) burst once into a firework shape, with
// mirrored draws for the water under a horizon. Firework shapes are point
// lists read from ".pt" files (format in docs/formats-fx.md).
#include <cstdint>

#include "render/UIrect.h"

class QMBuffer;
class QMGraphics;
class QMSprite;
class QMWave;

// Plays a firework's sound effect as if it came from far away: it starts the
// given number of output frames late.
void playDelayedSfx(QMWave* sample, float volume, float pitch, uint32_t frames);
// How late a celebration burst's pop and its crackle start, in output frames.
inline constexpr uint32_t kFarPopDelayFrames = 5000;
inline constexpr uint32_t kFarCrackleDelayFrames = 9000;

struct FireworkShape {
    FireworkShape() = default;
    FireworkShape(const FireworkShape&) = delete;
    FireworkShape& operator=(const FireworkShape&) = delete;
    ~FireworkShape() { delete[] points; }

    int count = 0;
    float (*points)[2] = nullptr; // x, y; y points down
};

// Null on a short stream; nothing is kept.
FireworkShape* loadFireworkShape(QMBuffer& in);

// The 24 shape files in table order: "fireworks\<name>.pt". The first four
// are the common shapes.
extern const char* const kFireworkShapeNames[24];

struct Fragment2D {
    float delay = 0.0f; // waits, neither moved nor drawn, while above 0
    float size = 0.0f;  // half-size in pixels
    float startX = 0.0f, startY = 0.0f;
    float x = 0.0f, y = 0.0f;
    float trailX = 0.0f, trailY = 0.0f;
    int burst = 0;           // bursts once into a shape when set
    float burstTime = 0.25f; // the remaining life at which it bursts
    float vx = 0.0f, vy = 0.0f;
    uint32_t colour = 0;
    float drag = 0.0f; // fraction of the velocity lost per step
    float life = 0.0f, totalLife = 0.0f;
    float spare0 = 0.0f, spare1 = 0.0f;
    int fadeMode = 0; // 0 fades with the life; else rises and falls
    QMSprite* sprite = nullptr;
    UIrect srcRect;
};

class PMgr2D {
public:
    explicit PMgr2D(int capacity);
    PMgr2D(const PMgr2D&) = delete;
    PMgr2D& operator=(const PMgr2D&) = delete;
    virtual ~PMgr2D();

    virtual void update(float dt);
    virtual void draw(QMGraphics* g) = 0;

    // The next record filled in, or null when the pool is full.
    Fragment2D* push(QMSprite* sprite, const UIrect& src, float x, float y, float vx, float vy, uint32_t colour,
                     float delay, float size, float life, float drag);
    // The last live record moves into slot i.
    void remove(int i);

    int count = 0;
    int capacity = 0;
    Fragment2D* fragments = nullptr;
    int blendMode = 8;
};

class PMgr_Expl2D : public PMgr2D {
public:
    using PMgr2D::PMgr2D;

    void draw(QMGraphics* g) override;

    // Twinkling sprites and their mirror below the horizon M, squeezed into M..S.
    void drawReflected(QMGraphics* g, float horizon, float bottom);
    // Oriented streaks and their mirror.
    void drawReflectedSparkles(QMGraphics* g, float horizon, float bottom);
    // Trail lines and their mirror squashed by k about the horizon.
    void drawReflectedRects(QMGraphics* g, float horizon, float squash);

    // Brightness 0..1 of a fragment in the plain draws.
    static float brightness(const Fragment2D& f);
};

class PMgr_Expl2D_Sparkles : public PMgr_Expl2D {
public:
    using PMgr_Expl2D::PMgr_Expl2D;
};

class PMgr_Expl2D_Ref : public PMgr_Expl2D {
public:
    using PMgr_Expl2D::PMgr_Expl2D;
};

class PMgr_Expl2Dline : public PMgr_Expl2D_Ref {
public:
    using PMgr_Expl2D_Ref::PMgr_Expl2D_Ref;
    void draw(QMGraphics* g) override;
};

// The scratch table of the reflected draws: two quads per fragment of the
// largest pool.
inline constexpr int kReflectionQuads = 1024;
