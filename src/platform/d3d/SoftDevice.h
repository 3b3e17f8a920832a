#pragma once
// The software graphics device the Direct3D renderer draws on: a display
// adapter with its modes and capabilities, a device with a 32-bit back buffer
// of the requested size, textures, surfaces and vertex buffers in plain
// memory, fixed-function render states and a span rasteriser for
// pre-transformed and world-space vertices. Present hands the back buffer to a
// presenter (the SDL one scales it into the window's client area).
//
// Semantics kept from the device it stands in for:
// - Pre-transformed (XyzRhw) vertices are screen pixels with pixel centres on
//   integer coordinates; triangles follow the top-left fill rule, so two
//   triangles sharing an edge touch each pixel once. Lines leave out their
//   last pixel.
// - The viewport is a scissor for pre-transformed primitives and maps
//   world-space ones; Clear only touches the viewport.
// - Stage 0 without a texture samples opaque white. Addressing wraps; texel
//   centres lie at (i + 0.5) / size. Colours interpolate per vertex (Gouraud).
// - Per pixel: texture x diffuse, then the alpha test, then the depth test and
//   depth write, then blending with saturation.
// - Culling is by screen-space winding; a strip is judged from its first
//   triangle (odd triangles are turned round so they all wind alike).
// - Without a depth surface (or with the depth test off) no depth work is
//   done. A depth surface smaller than the render target only tests and
//   writes where the two overlap.
// - DISCARD and NOOVERWRITE are hints (drawing is immediate), but misuse is
//   counted: see SoftDeviceStats::noOverwriteHazards.
// - Reset refuses while default-pool resources made by the device (render
//   target textures, dynamic vertex buffers, depth surfaces, extra references
//   to the back buffer) are still held; the device's own bindings are dropped.
//
// Draw calls and clears are queued and drawn in bands of the target that stay
// in the caches: at Present, when any surface is locked or read back, when
// the render target changes, at Reset and when the device goes. A tile of
// the target whose queued work (draws, their vertices, states and textures'
// contents, and clears) is the work that gave it the pixels it holds, from a
// clear of the whole tile, is not drawn again. Nothing outside can tell,
// except by timing.
//
// What is accepted but has no effect on the picture: lighting and material
// states, lights, clipping and clip-plane states, the depth bias, the stencil
// value of Clear, texture stages above 0. Values the device cannot honour
// (other blend factors or operations, fill modes other than solid, addressing
// other than wrap, texture coordinate sets other than 0) are refused with
// InvalidCall and leave the state as it was.
//
// Main thread only. Resources are shared objects; "release" is dropping the
// pointer. They stay valid after the device that made them is gone.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class Window;

// The window a frame is presented into; null presents nowhere.
using SoftWindowHandle = const Window*;

enum class SoftResult {
    Ok,
    InvalidCall,    // bad arguments or a call in the wrong state
    DeviceLost,     // the device is lost and cannot be reset yet
    DeviceNotReset, // the device is lost and waits for reset
    NotAvailable,   // a format, size or mode the device does not offer
    OutOfMemory,    // a size cap (test seam) or the allocator refused
    NotFound,       // the asked-for object does not exist
};

inline bool softSucceeded(SoftResult r) { return r == SoftResult::Ok; }

enum class SoftFormat : std::uint32_t {
    Unknown = 0,
    R8G8B8,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    X4R4G4B4,
    R3G3B2,
    A8,
    A8R3G3B2,
    D16,
    D24S8,
    D32,
};

// Bytes per pixel of a format as its locked memory holds it; 0 for unknown.
std::uint32_t softFormatBytes(SoftFormat format);
bool softIsDepthFormat(SoftFormat format);
// The colour formats a texture may have (16, 24 and 32 bits per pixel); a
// display mode in one of them can be drawn into.
bool softTextureFormat(SoftFormat format);

struct SoftDisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refreshRate = 0;
    SoftFormat format = SoftFormat::Unknown;
};

// Shader versions as (major << 8) | minor.
constexpr std::uint32_t softShaderVersion(std::uint32_t major, std::uint32_t minor) { return (major << 8) | minor; }
constexpr std::uint32_t softShaderMajor(std::uint32_t version) { return (version >> 8) & 0xFF; }

struct SoftCaps {
    std::uint32_t vertexShaderVersion = softShaderVersion(1, 1);
    std::uint32_t pixelShaderVersion = softShaderVersion(1, 1);
    bool hardwareTransformAndLight = false;
    std::uint32_t maxTextureWidth = 8192;
    std::uint32_t maxTextureHeight = 8192;
};

// Behaviour flags of createDevice (values as the renderer combines them).
constexpr std::uint32_t kSoftCreateMultithreaded = 0x004;
constexpr std::uint32_t kSoftCreateSoftwareVertexProcessing = 0x020;
constexpr std::uint32_t kSoftCreateHardwareVertexProcessing = 0x040;
constexpr std::uint32_t kSoftCreateMixedVertexProcessing = 0x080;
constexpr std::uint32_t kSoftCreateDisableDriverManagement = 0x100;

enum class SoftSwapEffect : std::uint32_t { Discard = 1, Flip = 2, Copy = 3 };

// The thirteen present parameters. Only the back-buffer size, the window,
// windowed and the automatic depth surface change anything: the back buffer
// is always 32 bits (X8R8G8B8) whatever format is asked for, as long as the
// format is a colour format.
struct SoftPresentParams {
    std::uint32_t backBufferWidth = 0;
    std::uint32_t backBufferHeight = 0;
    SoftFormat backBufferFormat = SoftFormat::Unknown;
    std::uint32_t backBufferCount = 0;
    std::uint32_t multiSampleType = 0;
    SoftSwapEffect swapEffect = SoftSwapEffect::Discard;
    SoftWindowHandle deviceWindow = nullptr;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    SoftFormat autoDepthStencilFormat = SoftFormat::Unknown;
    std::uint32_t flags = 0;
    std::uint32_t fullScreenRefreshRate = 0;
    std::uint32_t presentationInterval = 0;
};

enum class SoftPool : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

constexpr std::uint32_t kSoftUsageRenderTarget = 0x001;
constexpr std::uint32_t kSoftUsageDepthStencil = 0x002;
constexpr std::uint32_t kSoftUsageWriteOnly = 0x008;
constexpr std::uint32_t kSoftUsageDynamic = 0x200;

constexpr std::uint32_t kSoftLockReadOnly = 0x0010;
constexpr std::uint32_t kSoftLockNoSysLock = 0x0800;
constexpr std::uint32_t kSoftLockNoOverwrite = 0x1000;
constexpr std::uint32_t kSoftLockDiscard = 0x2000;

// Vertex format bits. Fields are stored in this order: position (Xyz 12 bytes
// or XyzRhw 16), normal (12), diffuse ARGB (4), specular (4), texture
// coordinate sets (8 each). The device draws Xyz or XyzRhw with optional
// normal, diffuse, specular and any number of sets; it samples set 0.
constexpr std::uint32_t kSoftFvfXyz = 0x002;
constexpr std::uint32_t kSoftFvfXyzRhw = 0x004;
constexpr std::uint32_t kSoftFvfNormal = 0x010;
constexpr std::uint32_t kSoftFvfDiffuse = 0x040;
constexpr std::uint32_t kSoftFvfSpecular = 0x080;
constexpr std::uint32_t kSoftFvfTex1 = 0x100;
constexpr std::uint32_t kSoftFvfTex2 = 0x200;
constexpr std::uint32_t kSoftFvfTexCountMask = 0xF00;
constexpr std::uint32_t kSoftFvfTexCountShift = 8;

// Bytes per vertex of a format the device can draw; 0 for one it cannot.
std::uint32_t softFvfStride(std::uint32_t fvf);

constexpr std::uint32_t kSoftClearTarget = 0x1;
constexpr std::uint32_t kSoftClearZBuffer = 0x2;
constexpr std::uint32_t kSoftClearStencil = 0x4;

enum class SoftPrimitive : std::uint32_t { LineList = 2, TriangleList = 4, TriangleStrip = 5 };

enum class SoftRenderState : std::uint32_t {
    FillMode,
    ShadeMode,
    ZEnable,
    ZWriteEnable,
    ZFunc,
    ZBias,
    AlphaBlendEnable,
    BlendOp,
    SrcBlend,
    DestBlend,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    CullMode,
    Clipping,
    ClipPlaneEnable,
    Lighting,
    Ambient,
    SpecularEnable,
    LocalViewer,
    ColorVertex,
    DiffuseMaterialSource,
    AmbientMaterialSource,
    SpecularMaterialSource,
    Count
};

// Values of the render states (booleans are 0 and 1).
enum SoftFillMode : std::uint32_t { kSoftFillPoint = 1, kSoftFillWireframe = 2, kSoftFillSolid = 3 };
enum SoftShadeMode : std::uint32_t { kSoftShadeFlat = 1, kSoftShadeGouraud = 2 };
enum SoftCmpFunc : std::uint32_t {
    kSoftCmpNever = 1,
    kSoftCmpLess = 2,
    kSoftCmpEqual = 3,
    kSoftCmpLessEqual = 4,
    kSoftCmpGreater = 5,
    kSoftCmpNotEqual = 6,
    kSoftCmpGreaterEqual = 7,
    kSoftCmpAlways = 8,
};
enum SoftBlendFactor : std::uint32_t {
    kSoftBlendZero = 1,
    kSoftBlendOne = 2,
    kSoftBlendSrcAlpha = 5,
    kSoftBlendInvSrcAlpha = 6,
};
enum SoftBlendOp : std::uint32_t { kSoftBlendOpAdd = 1 };
enum SoftCull : std::uint32_t { kSoftCullNone = 1, kSoftCullCW = 2, kSoftCullCCW = 3 };
enum SoftMaterialSource : std::uint32_t { kSoftMaterial = 0, kSoftColour1 = 1, kSoftColour2 = 2 };

enum class SoftStageState : std::uint32_t {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    TexCoordIndex,
    TextureTransformFlags,
    MinFilter,
    MagFilter,
    MipFilter,
    AddressU,
    AddressV,
    Count
};

enum SoftTextureOp : std::uint32_t {
    kSoftTopDisable = 1,
    kSoftTopSelectArg1 = 2,
    kSoftTopSelectArg2 = 3,
    kSoftTopModulate = 4,
};
// At stage 0 "current" is the diffuse colour.
enum SoftTextureArg : std::uint32_t { kSoftTaDiffuse = 0, kSoftTaCurrent = 1, kSoftTaTexture = 2 };
enum SoftTextureFilter : std::uint32_t { kSoftFilterNone = 0, kSoftFilterPoint = 1, kSoftFilterLinear = 2 };
enum SoftTextureAddress : std::uint32_t { kSoftAddressWrap = 1 };
enum SoftTextureTransform : std::uint32_t { kSoftTransformDisable = 0 };

constexpr std::uint32_t kSoftTextureStages = 8;
constexpr std::uint32_t kSoftLights = 8;

enum class SoftTransform : std::uint32_t { World, View, Projection };

// Row-major, points are row vectors multiplied on the left (v' = v M).
struct SoftMatrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct SoftColourValue {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};
struct SoftVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A light record; the same 104-byte layout as the renderer's DeviceLight.
struct SoftLight {
    int type = 3; // 1 point, 2 spot, 3 directional
    SoftColourValue diffuse;
    SoftColourValue specular;
    SoftColourValue ambient;
    SoftVector position;
    SoftVector direction;
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
};
static_assert(sizeof(SoftLight) == 104, "SoftLight keeps the 104-byte light record layout");

struct SoftViewport {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
};

struct SoftRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct SoftLockedRect {
    std::int32_t pitch = 0; // bytes from one row to the next
    void* bits = nullptr;
};

struct SoftSurfaceDesc {
    SoftFormat format = SoftFormat::Unknown;
    std::uint32_t usage = 0;
    SoftPool pool = SoftPool::Default;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct SoftSurfaceData;
struct SoftTextureData;
struct SoftVertexBufferData;
class SoftDevice;

// A colour or depth surface: the back buffer, a depth surface, or one level
// of a texture. Colour surfaces hold 32-bit ARGB internally; 16- and 24-bit
// formats are converted on unlock. Depth surfaces cannot be locked.
class SoftSurface {
public:
    ~SoftSurface();
    SoftSurface(const SoftSurface&) = delete;
    SoftSurface& operator=(const SoftSurface&) = delete;

    SoftSurfaceDesc desc() const;

    // The whole surface when rect is null. Memory is in the surface's format.
    SoftResult lockRect(SoftLockedRect& out, const SoftRect* rect, std::uint32_t flags);
    SoftResult unlockRect();

    // Read-back (tests and screen capture): colour surfaces as ARGB words,
    // depth surfaces as depths 0..1, row after row; empty for the other kind.
    std::vector<std::uint32_t> readPixels() const;
    std::uint32_t pixel(int x, int y) const; // 0 outside or for depth
    float depthAt(int x, int y) const;       // 1 outside or for colour

    SoftSurfaceData& data() { return *d_; } // device internals

private:
    friend struct SoftFactory;
    explicit SoftSurface(std::unique_ptr<SoftSurfaceData> d);
    std::unique_ptr<SoftSurfaceData> d_;
};

class SoftTexture {
public:
    ~SoftTexture();
    SoftTexture(const SoftTexture&) = delete;
    SoftTexture& operator=(const SoftTexture&) = delete;

    std::uint32_t levelCount() const;
    SoftResult getLevelDesc(std::uint32_t level, SoftSurfaceDesc& out) const;
    SoftResult lockRect(std::uint32_t level, SoftLockedRect& out, const SoftRect* rect, std::uint32_t flags);
    SoftResult unlockRect(std::uint32_t level);
    // Another reference to a level; a render target's level 0 can be given to
    // SoftDevice::setRenderTarget.
    SoftResult getSurfaceLevel(std::uint32_t level, std::shared_ptr<SoftSurface>& out);
    // Bytes the levels hold now (lower levels are made when first used).
    std::size_t storageBytes() const;

    SoftTextureData& data() { return *d_; } // device internals

private:
    friend struct SoftFactory;
    explicit SoftTexture(std::unique_ptr<SoftTextureData> d);
    std::unique_ptr<SoftTextureData> d_;
};

class SoftVertexBuffer {
public:
    ~SoftVertexBuffer();
    SoftVertexBuffer(const SoftVertexBuffer&) = delete;
    SoftVertexBuffer& operator=(const SoftVertexBuffer&) = delete;

    // size 0 locks from offset to the end. A range past the end is refused.
    SoftResult lock(std::uint32_t offset, std::uint32_t size, void** out, std::uint32_t flags);
    SoftResult unlock();

    SoftVertexBufferData& data() { return *d_; } // device internals

private:
    friend struct SoftFactory;
    explicit SoftVertexBuffer(std::unique_ptr<SoftVertexBufferData> d);
    std::unique_ptr<SoftVertexBufferData> d_;
};

// A finished frame as Present hands it over: ARGB words with alpha 0xFF.
struct SoftFrame {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // in pixels
};

// Shows frames. The SDL presenter scales the frame into the window's client
// area and skips minimised or hidden windows; tests record frames instead.
class SoftPresenter {
public:
    virtual ~SoftPresenter() = default;
    // False when the frame could not be shown (Present still succeeds).
    virtual bool present(const SoftFrame& frame, SoftWindowHandle window) = 0;
    // Memory that a frame of width x height ARGB words (pitch: width) may be
    // drawn in so that present shows it as it is, without a copy: the
    // window's own surface, where its size, pixel format and pitch take the
    // frame as it is; null where they do not, or there is no such window.
    // It is owner's to draw in until owner calls unlend, or until the
    // surface is about to go (the window resized or destroyed): takeBack is
    // called first, while the memory still holds the frame. Asked again by
    // the same owner for the same window and size, it gives the same memory
    // while the surface stands. Called on the thread that pumps the events.
    virtual std::uint32_t* lend(const void* owner, SoftWindowHandle window, int width, int height,
                                std::function<void()> takeBack)
    {
        (void)owner, (void)window, (void)width, (void)height, (void)takeBack;
        return nullptr;
    }
    // owner draws no more in what it was lent.
    virtual void unlend(const void* owner) { (void)owner; }
};

// The presenter into our SDL windows (a window made otherwise, or none, is
// skipped).
std::shared_ptr<SoftPresenter> softCreateWindowPresenter();

// Counters for tests and diagnostics; never consulted by drawing.
struct SoftDeviceStats {
    std::uint64_t drawCalls = 0;
    std::uint64_t trianglesDrawn = 0; // reached the rasteriser
    std::uint64_t trianglesCulled = 0;
    std::uint64_t trianglesDropped = 0; // non-finite or degenerate
    std::uint64_t linesDrawn = 0;
    std::uint64_t fastRects = 0; // strips drawn as axis-aligned rectangles
    std::uint64_t clears = 0;
    std::uint64_t presents = 0;
    std::uint64_t resets = 0;
    std::uint64_t drawsOutsideScene = 0;
    // NOOVERWRITE locks that overlapped vertices drawn since the last DISCARD.
    std::uint64_t noOverwriteHazards = 0;
    // Tiles of the targets drawn, and kept as they were because their work
    // was the work that gave them their pixels (counted as queues are drawn).
    std::uint64_t tilesDrawn = 0;
    std::uint64_t tilesKept = 0;
};

// One accepted draw call, for observers in tests.
struct SoftDrawRecord {
    SoftPrimitive type = SoftPrimitive::TriangleList;
    std::uint32_t startVertex = 0;
    std::uint32_t primitiveCount = 0;
    std::uint32_t fvf = 0;
    std::uint32_t stride = 0;
    bool fromUserMemory = false;
    const SoftTexture* texture = nullptr; // stage 0
};

struct SoftDeviceImpl;

class SoftDevice {
public:
    ~SoftDevice();
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    // Ok, DeviceLost, DeviceNotReset, or InvalidCall for a device that can
    // no longer be used.
    SoftResult testCooperativeLevel();
    // New back buffer and automatic depth surface, every state back to its
    // default, stage textures and stream unbound, render target the back
    // buffer, viewport the whole back buffer.
    SoftResult reset(SoftPresentParams& params);
    // Shows the back buffer in the window (null: the device window).
    SoftResult present(SoftWindowHandle window = nullptr);
    SoftPresentParams presentParams() const;

    SoftResult beginScene();
    SoftResult endScene();

    // Clears the viewport's part of the render target, the depth surface or
    // both (stencil is accepted and ignored).
    SoftResult clear(std::uint32_t flags, std::uint32_t colour, float z, std::uint32_t stencil);

    // The viewport must lie inside the render target.
    SoftResult setViewport(const SoftViewport& viewport);
    SoftResult getViewport(SoftViewport& out) const;

    SoftResult setRenderState(SoftRenderState state, std::uint32_t value);
    std::uint32_t renderState(SoftRenderState state) const;

    SoftResult setTextureStageState(std::uint32_t stage, SoftStageState state, std::uint32_t value);
    std::uint32_t textureStageState(std::uint32_t stage, SoftStageState state) const;

    SoftResult setTexture(std::uint32_t stage, std::shared_ptr<SoftTexture> texture);
    std::shared_ptr<SoftTexture> texture(std::uint32_t stage) const;

    SoftResult setTransform(SoftTransform which, const SoftMatrix& matrix);
    SoftResult getTransform(SoftTransform which, SoftMatrix& out) const;

    SoftResult setLight(std::uint32_t index, const SoftLight& light);
    SoftResult lightEnable(std::uint32_t index, bool on);

    SoftResult setStreamSource(std::uint32_t stream, std::shared_ptr<SoftVertexBuffer> buffer, std::uint32_t stride);
    // The vertex format of the following draws (kSoftFvf* bits).
    SoftResult setVertexFormat(std::uint32_t fvf);

    // Draws from the stream source; a count of 0, a locked buffer or a range
    // past the buffer's end is refused (InvalidCall) and draws nothing.
    SoftResult drawPrimitive(SoftPrimitive type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    // Draws from caller memory; unbinds the stream source.
    SoftResult drawPrimitiveUP(SoftPrimitive type, std::uint32_t primitiveCount, const void* vertices,
                               std::uint32_t stride);

    // levels 0 asks for the full chain. Render targets need the default pool
    // and A8R8G8B8 or X8R8G8B8; other textures may be R8G8B8, A8R8G8B8,
    // X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 or X4R4G4B4.
    SoftResult createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                             SoftFormat format, SoftPool pool, std::shared_ptr<SoftTexture>& out);
    SoftResult createVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf, SoftPool pool,
                                  std::shared_ptr<SoftVertexBuffer>& out);
    SoftResult createDepthStencilSurface(std::uint32_t width, std::uint32_t height, SoftFormat format,
                                         std::shared_ptr<SoftSurface>& out);

    SoftResult getBackBuffer(std::uint32_t index, std::shared_ptr<SoftSurface>& out);
    // NotFound when no depth surface is set.
    SoftResult getDepthStencilSurface(std::shared_ptr<SoftSurface>& out);
    SoftResult getRenderTarget(std::shared_ptr<SoftSurface>& out);
    // colour null keeps the current colour target; depth null draws without
    // depth. The viewport becomes the whole new colour target.
    SoftResult setRenderTarget(std::shared_ptr<SoftSurface> colour, std::shared_ptr<SoftSurface> depth);

    // Managed textures live in plain memory; nothing to evict.
    SoftResult evictManagedResources();

    void setPresenter(std::shared_ptr<SoftPresenter> presenter);

    // Test seams.
    // The device reports DeviceLost for lostPolls calls of
    // testCooperativeLevel (and refuses reset meanwhile), then DeviceNotReset
    // until a reset succeeds. Present reports the loss and shows nothing.
    void injectDeviceLoss(std::uint32_t lostPolls = 0);
    // testCooperativeLevel reports InvalidCall and reset fails from now on.
    void makeUnusable();
    // The next count resets fail with the given result (the device stays
    // waiting for reset).
    void failResets(std::uint32_t count, SoftResult result = SoftResult::InvalidCall);
    // Number of default-pool resources still held outside the device.
    std::size_t outstandingDefaultResources() const;
    const SoftDeviceStats& stats() const;
    void resetStats();
    void setDrawObserver(std::function<void(const SoftDrawRecord&)> observer);

    // The most recently made device that is still alive, or null.
    static SoftDevice* active();

    SoftDeviceImpl& impl() { return *impl_; } // device internals

private:
    friend struct SoftFactory;
    SoftDevice();
    std::unique_ptr<SoftDeviceImpl> impl_;
};

// The graphics system: adapter 0 (the primary display) and device creation.
class SoftSystem {
public:
    // Reads nothing yet; the display is asked when a mode is wanted.
    static std::unique_ptr<SoftSystem> create();
    ~SoftSystem();
    SoftSystem(const SoftSystem&) = delete;
    SoftSystem& operator=(const SoftSystem&) = delete;

    std::uint32_t adapterCount() const;
    // Desktop mode and modes come from the display (X8R8G8B8 for 24- and
    // 32-bit modes, R5G6B5 for 16-bit ones), or from the seams.
    SoftResult adapterDisplayMode(std::uint32_t adapter, SoftDisplayMode& out) const;
    SoftResult deviceCaps(std::uint32_t adapter, SoftCaps& out) const;
    std::uint32_t adapterModeCount(std::uint32_t adapter) const;
    SoftResult enumAdapterModes(std::uint32_t adapter, std::uint32_t index, SoftDisplayMode& out) const;

    // Hardware or mixed vertex processing is refused (NotAvailable) unless the
    // caps report hardware transform and lighting. The back buffer is black.
    SoftResult createDevice(std::uint32_t adapter, SoftWindowHandle window, std::uint32_t behaviour,
                            SoftPresentParams& params, std::unique_ptr<SoftDevice>& out);

private:
    SoftSystem() = default;
};

// Program-wide test seams, read when the device does the thing concerned.
// Tests set fields and call clear() when done.
struct SoftSeams {
    // Adapter: replaces what the display reports.
    bool overrideModes = false;
    SoftDisplayMode desktopMode;
    std::vector<SoftDisplayMode> modes;
    std::uint32_t failDisplayModeQueries = 0; // the next n adapterDisplayMode calls fail
    bool overrideCaps = false;
    SoftCaps caps;

    // Device creation and reset.
    std::vector<SoftFormat> refusedDepthFormats;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> refusedBackBufferSizes;

    // Resources.
    std::size_t vertexBufferByteCap = static_cast<std::size_t>(-1); // larger ones refused
    std::uint32_t failTextureCreates = 0;                           // the next n createTexture calls fail
    std::uint32_t failTextureLocks = 0;                             // the next n texture lockRect calls fail
    std::uint32_t failTextureUnlocks = 0;                           // the next n texture unlockRect calls fail
    std::uint32_t failSetTexture = 0;                               // the next n setTexture calls with a texture fail
    std::uint32_t failSetRenderTarget = 0;                          // the next n setRenderTarget calls fail
    bool poisonOnDiscard = false;                                   // a DISCARD lock fills the buffer with NaNs

    // Presentation: replaces the window presenter of new devices.
    std::shared_ptr<SoftPresenter> presenter;

    // Rasteriser: plain C++ instead of SIMD (both give the same pixels).
    bool scalarOnly = false;
    // Every draw the plainest way, the picture the shortcuts are held to:
    // textures sampled from their texels alone (no extents, bilinear blocks,
    // resampled copies or one-value marks) and a strip of two triangles
    // drawn as its two triangles. With scalarOnly and one raster thread,
    // every span goes through the plain kernels.
    bool plainReference = false;
    // Threads drawing the queue (0: chosen at start, see rasterThreadCount).
    int rasterThreads = 0;
    // Every tile of a target drawn, also where the work in it is the work
    // that gave it the pixels it holds (plainReference does so too).
    bool drawUnchanged = false;

    void clear() { *this = SoftSeams(); }
};

SoftSeams& softSeams();

// The instruction set the rasteriser's span kernels use ("avx512", "avx2",
// "sse2" or "plain"): the best this processor runs, or the one
// PELNORA_SOFT_KERNELS names where it runs it.
const char* softKernelsName();
