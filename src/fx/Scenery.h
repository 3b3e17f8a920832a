#pragma once
// The living backdrop of the landscape screens: sky colours by the hour,
// drifting clouds, the sun or moon on a path with its rippled reflection,
// gulls and crabs on waypoint walks, and three kinds of small critters. The
// screens decide what to draw, in which order and with which parameters.
#include <cstdint>

#include "render/UIrect.h"

class QMGraphics;
class Gull;
class Crab;

// Two equal ARGB words per sky slot (words 2s, 2s + 1); words 8..11 tint the
// clouds' corners (top left, top right, bottom left, bottom right).
extern uint32_t skyColours[12];
void computeSkyColours(int hour, float fraction);

struct CloudRecord {
    UIrect src;
    float x = 0, y = 0, speed = 0, scale = 1;
};
extern CloudRecord cloudRecords[6];
void initClouds();
void updateClouds(float dt);
void drawClouds(QMGraphics* g, float xOffset);

struct SunState {
    uint8_t mode = 1; // 1 sun, 0 moon
    float startX = 0, startY = 0, endX = 0, endY = 0;
    float duration = 0, elapsed = 0;
    float size = 1;
    float horizon = 0, bottom = 0;
    float x = 0, y = 0;
    float ripple[38] = {};
    float flicker = 0;
    // The moon's size wobble, drawn anew each step: drawing takes no random numbers.
    float shimmer = 0.75f;
};
extern SunState sunState;
void setSunPath(int mode, float x0, float y0, float x1, float y1, float size, float duration, float horizon,
                float bottom);
void advanceSun(float dt);
void drawSun(QMGraphics* g);
void drawSunReflection(QMGraphics* g);

struct Wanderer {
    float x = 0, y = 0, z = 0;
    float targetX = 0, targetY = 0, targetZ = 0;
    float box[4] = {0, 0, 800, 600}; // x0, y0, x1, y1
    uint8_t chase = 0;
    float retarget = 0;
    float vx = 0, vy = 0, vz = 0;
    float phase = 0;
    uint32_t coreColour = 0xFFFFFF80u;
    uint32_t glowColour = 0xFFFF8080u;
    uint8_t blink = 0;
    float blinkTimer = 0;
    float speedFactor = 1.0f;
    uint8_t active = 0;

    void place(float px, float py, float tx, float ty);
    void update(float dt);
    void draw(QMGraphics* g) const;
};

struct Flutterer {
    float x = 0, y = 0, z = 0;
    float targetX = 0, targetY = 0, targetZ = 0;
    float boxX = 0, boxY = 0, boxW = 800, boxH = 600;
    float retarget = 0;
    float vx = 0, vy = 0, vz = 0;
    float phase = 0;
    int variant = 0; // 0..5
    uint8_t flying = 0;
    float appear = 0; // negative while waiting
    float scale = 1.0f;
    uint8_t present = 0;
    float wobble = 0;
    float tilt = 0;

    void place(float px, float py, float tx, float ty);
    void update(float dt);
    void draw(QMGraphics* g) const;
};

struct Crosser {
    float x = 0, y = 0;
    float rightLimit = 820;
    float bandTop = 0, bandBottom = 0;
    float speed = 0, vspeed = 0;
    float v = 0;       // -1..1 within the band
    int direction = 1; // 1 right, 0 left
    int vdirection = 0;
    int wait = 0;        // ms; walks only once below 0
    int frame = 0;       // 0..7
    float walkPhase = 0; // 0..1
    float boost = 0;

    void reset(bool longWait);
    void update(int ms);
    void flee();
};

extern Wanderer wanderers[8];
extern Flutterer flutterers[8];
extern Crosser crossers[7];
extern Crab* crabs[24];
extern Gull* birdsGulls[24];
extern Gull* febirdsGulls[24];
// Trackers walking, by array: crabs, birds gulls, febirds gulls.
extern int sceneryActiveCounts[3];

// Places the critters; the trackers are made on the first call.
void initScenery();
void updateScenery(float dt);
void resetCreatures();
void destroyCreatures();
// Every crosser reset with the long wait, as at program start.
void resetCrossers();
void drawGulls(QMGraphics* g, float brightness);
void drawWanderers(QMGraphics* g);
void drawFlutterers(QMGraphics* g);
