#pragma once
// Program-wide state of the effects: the layers and their snapshot, the
// particle managers, the firework fragment pools, the shapes, graphs and
// pictures the loader hands over, the coin count and the scenery's inputs.
// Everything here is used on the main thread only, except that the loader
// thread fills the shape, graph and picture slots before play starts.
//
// resetFxState() returns all of it to its start, together with the rest of
// the layer's program-wide state (the scenery's records of fx/Scenery.h, the
// firework pools' live fragments, the installed hooks). Program-wide state
// added to src/fx is added to resetFxState (FxGlobals.cpp), and the file that
// defines it includes this header.
#include "platform/StateReset.h"

class EffectLayer;
class QMSprite;
class QMWave;
class ParticleMgrI;
class ParticleMgrVolcano;
class ParticleMgrG;
class ParticleMgrG2;
class ParticleMgrT;
class ShapeSet;
struct FireworkShape;
class SplineGraph;
class PMgr_Expl2D;
class PMgr_Expl2D_Ref;
class PMgr_Expl2D_Sparkles;
class PMgr_Expl2Dline;

// ---- Effect layers (made by initFx, gone after shutdownFx).
extern EffectLayer* effectLayers;
extern int effectLayerCount;
// 512 x 512 render target the screens draw themselves into before a transition.
extern QMSprite* snapshotSprite;

// ---- The ten particle managers (null outside initFx .. shutdownFx).
extern ParticleMgrI* puffParticles;       // layer 2, smoke puff, alpha
extern ParticleMgrVolcano* lavaParticles; // layer 6, fireball atlas, alpha
extern ParticleMgrI* gameParticles;       // no layer: the games' overlay passes draw it
extern ParticleMgrI* mapParticles;        // no layer: the campaign map draws it
extern ParticleMgrI* sparkleParticles;    // layer 6
extern ParticleMgrI* ringParticles;       // layer 4
extern ParticleMgrT* textParticles;       // layer 4
extern ParticleMgrG* screenShards;        // layer 7, cut from snapshotSprite
extern ParticleMgrG2* imageShards;        // layer 6, a picture per triangle
extern ParticleMgrI* wipeParticles;       // layer 7, additive

// 7 rows of 9 points in the unit square, the inner ones jittered by initFx.
extern float breakupGrid[7][9][2];

// ---- Firework fragment pools (always there; fixed capacities).
extern PMgr_Expl2D* rocketSparks;
extern PMgr_Expl2Dline* rocketSparkLines;
extern PMgr_Expl2D_Ref* fireworkFragments;
extern PMgr_Expl2Dline* fireworkLines;
extern PMgr_Expl2D_Sparkles* fireworkSparkles;

// ---- Loaded by the game before initFx; the effects never free them.
extern QMSprite* smokePuffSprite;     // "images\smoke_puff.png"
extern QMSprite* particleSheetSprite; // "images\particles.png", blend 18
extern QMSprite* lavaBoomSprite;      // "images\lava_boom.png"
extern QMSprite* debrisSprite;        // "images\debris.png"
extern QMWave* coinSamples[3];        // "sfx\coins_1.wav" .. "sfx\coins_3.wav"
extern QMWave* distantPopSample;      // "sfx\distant_pop.wav"
extern QMWave* crackleSamples[2];     // "sfx\crackle 1.ogg", "sfx\crackle 2.ogg"

// ---- Read by the loader with the readers of ShapeSet.h, Fireworks.h and Spline.h;
// the game owns and frees them.
extern ShapeSet* circleShape;
extern ShapeSet* breakShape; // normalised
extern ShapeSet* squareShape;
extern ShapeSet* flowerShape; // normalised
extern ShapeSet* break2Shape;
inline constexpr int kFireworkShapeSlots = 24;
extern FireworkShape* fireworkShapes[kFireworkShapeSlots]; // a missing file leaves null
extern int fireworkShapeCount;
extern SplineGraph* birdsGraph;
extern SplineGraph* crabGraph;
extern SplineGraph* febirdsGraph;

// ---- Coins alive; never below 0. The level screen zeroes it at a level start.
extern int liveCoinCount;

// ---- Scenery inputs written by the screens.
extern float sceneHour;            // the front screen's hour of day, 0..24
extern int sceneryTargetCounts[3]; // wanted crabs, birds gulls, febirds gulls

// Back to program start: shutdownFx, the creatures destroyed, every slot above
// empty (the game frees what it loaded before), the scenery's records and the
// fragment pools emptied, the hooks back to their defaults.
void resetFxState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Fx, resetFxState);
