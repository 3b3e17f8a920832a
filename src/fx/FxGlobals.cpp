// The program-wide values of fx/FxGlobals.h that belong to no one file, and
// the reset of all of the layer's program-wide state.
#include "fx/FxGlobals.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "fx/Fireworks.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Scenery.h"

int liveCoinCount = 0;
float sceneHour = 12.0f;
int sceneryTargetCounts[3] = {};

namespace {
template <class T, std::size_t N>
void clearSlots(T* (&slots)[N])
{
    for (T*& s : slots)
        s = nullptr;
}

// A record made anew in place, the bytes between its fields included: an
// assignment would copy those from wherever its source was made.
template <class T>
void makeAnew(T& record)
{
    static_assert(std::is_trivially_destructible_v<T>);
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    ::new (static_cast<void*>(&record)) T{};
}
} // namespace

void resetFxState()
{
    // What initFx made and the scenery's trackers are the layer's own.
    shutdownFx();
    destroyCreatures();
    for (auto& row : breakupGrid)
        for (auto& point : row)
            point[0] = point[1] = 0.0f;
    for (PMgr2D* pool : {static_cast<PMgr2D*>(rocketSparks), static_cast<PMgr2D*>(rocketSparkLines),
                         static_cast<PMgr2D*>(fireworkFragments), static_cast<PMgr2D*>(fireworkLines),
                         static_cast<PMgr2D*>(fireworkSparkles)})
        pool->count = 0;

    // The loaded pictures, samples, shapes and graphs belong to the game.
    smokePuffSprite = particleSheetSprite = lavaBoomSprite = debrisSprite = nullptr;
    clearSlots(coinSamples);
    distantPopSample = nullptr;
    clearSlots(crackleSamples);
    circleShape = breakShape = squareShape = flowerShape = break2Shape = nullptr;
    clearSlots(fireworkShapes);
    fireworkShapeCount = 0;
    birdsGraph = crabGraph = febirdsGraph = nullptr;

    liveCoinCount = 0;
    sceneHour = 12.0f;
    for (int& c : sceneryTargetCounts)
        c = 0;

    // The scenery of fx/Scenery.h.
    for (uint32_t& c : skyColours)
        c = 0;
    for (CloudRecord& c : cloudRecords)
        c = CloudRecord{};
    sunState = SunState{};
    for (Wanderer& w : wanderers)
        makeAnew(w);
    for (Flutterer& f : flutterers)
        f = Flutterer{};
    for (Crosser& c : crossers)
        c = Crosser{};
    for (int& c : sceneryActiveCounts)
        c = 0;

    resetFxHooks();
}
