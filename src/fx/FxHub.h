#pragma once
// The effects' life cycle and the burst spawners. initFx makes the layers
// and the ten particle managers once the game has loaded; every screen's
// update calls updateFx once per step; clearFx runs at each level start
// (a running screen transition survives it); shutdownFx undoes initFx and
// is harmless when initFx never ran.
#include <cstdint>

#include "render/UIrect.h"

class QMSprite;
class UIfont;
class ShapeSet;
class ParticleMgr;
class ParticleMgrI;
struct PARTICLE;
struct PARTICLE_T;

void initFx();
void updateFx(float dt);
void clearFx();
void shutdownFx();

// A ring of count particles in ringParticles; stops when it is full. The
// cell picks a 32 x 32 cell of the particle sheet.
void spawnRing(int count, float x, float y, float rx, float ry, float birthSize, float deathSize, uint32_t colour,
               unsigned cell, float drag);
// 24 particles in puffParticles.
void spawnStar(float x, float y, float scale);
// 12 pairs of side-splash particles in puffParticles, as many as fit.
ParticleMgr* spawnSplash(float x, float y, float scale, float spread);
PARTICLE* spawnSpark(float x, float y, float scale);
ParticleMgr* spawnSparkles12(float x, float y);
ParticleMgr* spawnSparkles24(float x, float y);
// 24 bursts of up to two white sparkles in puffParticles from random points
// of the area, flying out from its centre at three times their offset;
// null when the manager is missing.
ParticleMgr* spawnAreaSparkles(const UIrect& area);
PARTICLE* spawnSparkle(ParticleMgrI* mgr, float x, float y, float spread);
PARTICLE* spawnIcePuff(ParticleMgrI* mgr, float x, float y, float spreadX, float spreadY, float lifetime);
// A null font means the particle text font of the layout.
PARTICLE_T* spawnRisingText(const char16_t* text, uint32_t colour, float x, float y, float birthSize, float deathSize,
                            UIfont* font);
PARTICLE_T* spawnTextParticle(const char16_t* text, uint32_t colour0, uint32_t colour1, float x, float y,
                              float birthSize, float deathSize, UIfont* font);
// The snapshot cut along breakupGrid into triangles flying away from (x, y).
void screenBreakup(QMSprite* snapshot, float x, float y);
// The src part of the image, shown at dst offset by (x, y), cut into the
// triangles of shape (null: breakShape) in imageShards.
void shatterImage(QMSprite* image, float x, float y, const UIrect& dst, const UIrect& src, float hold, float speed,
                  const ShapeSet* shape);
// The same cut by squareShape, sliding sideways; null when it has no pieces.
ParticleMgr* shatterImageSquares(QMSprite* image, float x, float y, const UIrect& dst, const UIrect& src, float hold,
                                 float speed);
