#pragma once
// Tiki tower pops: a completed tiki flies off the board in an arc, spinning
// one turn and shrinking to half size, onto the tower of tikis at the left of
// the screen. Two or more of one kind in a row at the top of the tower
// release that kind's power; the tower then sinks so that older tikis slide
// out of view at the bottom and are dropped. Beginning a tiki pop counts one
// more clear in the level's combo (the only pop that builds combos).
#include <cstdint>

#include "puzzle/Pop.h"

class TikiPop : public Pop {
public:
    explicit TikiPop(int key) : Pop(key) {}

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    // One step of the flight to the tower top at (80, 470 - towerOffset),
    // shifted right by dx; false once the flight is over (a landed pop keeps
    // being placed with its time at 0).
    bool land(float dt, float dx, float towerOffset);
    // The pop's height on the tower in tile rows: its tile count, halved for
    // the two-wide Big Red Tiki (also once its run has fired).
    int height() const;

    int used = 0;
    float from[2] = {0, 0};
    float to[2] = {0, 0};
    float ctrl1[2] = {0, 0}; // relative to from
    float ctrl2[2] = {0, 0}; // relative to to
    int kind = 0;            // the run scan's marker: the first tile's kind, -1 once it fired below a run's top
    int pictureKind = 0;     // the first tile's kind, kept for the height whatever the run scan marks
};

class TikiPopMgr : public PopMgr {
public:
    ~TikiPopMgr() override;
    void clear() override;
    Pop* beginPop(int key) override;
    void update(float dt) override;
    void drawFront(QMGraphics* g) override;

    TikiPop* tower = nullptr; // bottom first, linked through Pop::next
    int towerHeight = 0;
    float shakeTime = 0;
    float shake = 0;
    float sink = 0;
    float sinkTarget = 0;
    float sinkSpeed = 0;
    // The sparkles' own random sequence, started again by clear: they are
    // scenery, so how many the tower throws changes nothing of the play.
    uint32_t sparkSeed = kSparkSeed;
    static constexpr uint32_t kSparkSeed = 1;

protected:
    Pop* makePop(int key) override { return new TikiPop(key); }
};

// The tower's manager, which the tiki game hands its ordinary tikis.
inline PopMgr* tikiPopMgr = nullptr;

// Called when a run of two or more tikis of one kind completes on the tower,
// with the run's bottom pop: the tiki game releases the kind's power. Null
// releases nothing.
inline void (*tikiRunHook)(TikiPop* runStart) = nullptr;
