#pragma once
// Platform-internal: the state of one software device.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "platform/d3d/SoftInternal.h"
#include "platform/d3d/SoftRaster.h"

struct SoftDeviceImpl {
    enum class Coop { Ok, Lost, NotReset, Unusable };

    SoftPresentParams params;
    SoftCaps caps;

    std::shared_ptr<SoftSurface> backBuffer;
    std::shared_ptr<SoftSurface> autoDepth;
    std::shared_ptr<SoftSurface> renderTarget;
    std::shared_ptr<SoftSurface> depthTarget;
    SoftViewport viewport;

    std::array<std::uint32_t, static_cast<std::size_t>(SoftRenderState::Count)> states{};
    std::array<std::array<std::uint32_t, static_cast<std::size_t>(SoftStageState::Count)>, kSoftTextureStages> stages{};
    std::array<std::shared_ptr<SoftTexture>, kSoftTextureStages> textures;
    std::array<SoftMatrix, 3> transforms;
    std::array<SoftLight, kSoftLights> lights;
    std::array<bool, kSoftLights> lightOn{};

    std::shared_ptr<SoftVertexBuffer> stream;
    std::uint32_t streamStride = 0;
    std::uint32_t fvf = 0;

    bool inScene = false;
    Coop coop = Coop::Ok;
    std::uint32_t lostPolls = 0;
    std::uint32_t failResets = 0;
    SoftResult failResetResult = SoftResult::InvalidCall;

    // Default-pool objects handed out; Reset needs them all gone.
    std::vector<std::weak_ptr<void>> defaultResources;

    std::shared_ptr<SoftDeviceStats> stats = std::make_shared<SoftDeviceStats>();
    std::function<void(const SoftDrawRecord&)> observer;
    std::shared_ptr<SoftPresenter> presenter;

    Rasteriser raster;
    std::vector<RasterVertex> verts;
    // The rasteriser's counters when the stats were last reset.
    RasterCounters tilesBase;

    // The raster state of the last draw; any state change marks it stale.
    // States already queued since the rasteriser last drew are found again
    // by the version of the other states and the stage-0 texture, so
    // switching between a few textures does not queue a state per draw.
    bool dirty = true;
    bool resolvedOk = false;
    bool resolvedSimd = true;
    std::uint64_t version = 0;
    struct StateKey {
        std::uint64_t version = ~0ull;
        const SoftTexture* texture = nullptr;
        bool simd = false;
        std::uint64_t epoch = ~0ull;
        std::uint32_t index = 0;
        bool ok = false;
    };
    std::array<StateKey, 8> stateCache{};
    std::size_t stateCacheNext = 0;
    void touch()
    {
        dirty = true;
        ++version;
    }

    // Makes the back buffer and automatic depth surface for params and sets
    // every state to its default. False when the parameters are refused.
    SoftResult build(SoftPresentParams& p);
    void setDefaults();
    // The back buffer's pixels back in its own store from the window's
    // surface they were drawn in (SoftPresenter::lend); nothing when they
    // are there already.
    void takeBackFrame();
    void track(const std::shared_ptr<void>& resource);
    std::size_t outstanding() const;

    bool resolve(RasterState& rs);
    // Gives the current state its texture's bilinear blocks when it filters
    // a small power-of-two texture: called before shapes other than
    // rectangles, so a texture only ever drawn as rectangles keeps no copy.
    void shapeBlocks();
    void draw(SoftPrimitive type, const std::uint8_t* base, std::uint32_t vertexCount, std::uint32_t stride,
              std::uint32_t primitives);
};

// Checks present parameters for a new back buffer; fills in a size taken
// from the window when none is given.
SoftResult softCheckPresentParams(SoftPresentParams& p);
