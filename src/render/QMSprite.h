#pragma once
// A sprite is one picture: 32-bit pixels in memory (the master copy) plus,
// made on demand, the texture the current renderer draws it from. Textures are
// disposable and are made again from the pixels whenever needed; a renderer
// whose texture holds a picture exactly may keep it there only, and gives the
// pixels back to memory when asked (ensurePixels), before its texture goes.
// Code that reads or writes the pixels of a picture that may have been drawn
// calls ensurePixels first (and sets dirty after writing).
//
// Pixel blocks are texWidth x texHeight words, row after row; each word holds
// the bytes R, G, B, A in memory order (R in bits 0-7 ... A in bits 24-31).
// The image fills the top-left width x height corner; the rest is zero.
//
// Sprites may be made on the loader thread: making one only links it into the
// program-wide sprite list (under a lock) and never touches a device.
#include <cstdint>
#include <functional>
#include <vector>

class QMBuffer;
struct PngImage;
struct JpegImage;

// Nine floats in row order applied to a pixel's red, green and blue; alpha is
// kept. Results clamp to 0..255 and truncate toward zero.
struct ColourMatrix {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    uint32_t apply(uint32_t pixel) const;
};

class QMSprite {
public:
    QMSprite* next = nullptr;
    int ownsPixels = 1;
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;
    int blendMode = 0;
    int texWidth = 0;
    int texHeight = 0;
    int bilinear = 1;
    // Every texel of the texture last uploaded from the pixels is the same:
    // any filter samples that one colour, so the GL renderer samples it
    // nearest, which costs llvmpipe less (a sky that vertex colours tint,
    // drawn stretched over the screen). Set at each GL upload; never for a
    // picture drawn into. (The software device's nearest path for scaled
    // spans is no cheaper than its filtered one, so it filters as before.)
    uint8_t oneColour = 0;
    int dirty = 0;
    int pixelFormat = 0;
    float uScale = 1.0f;
    float vScale = 1.0f;
    uint8_t renderTarget = 0;
    uint8_t depthTarget = 0;
    // A renderer may hold a loaded picture packed (deflated: the width x
    // height corner, row after row) in place of its pixel block, which is
    // then null; ensurePixels unpacks it, and the padding is zero as always.
    std::vector<uint8_t> packed;

    QMSprite& operator=(const QMSprite&) = delete;

    virtual ~QMSprite();
    virtual QMSprite* cloneRecoloured(const ColourMatrix& matrix) = 0;
    virtual QMSprite* clone() = 0;
    // Recognises and decodes a PNG or JPEG by content (with an optional
    // four-byte tag) and adopts its pixels. A failure leaves the sprite as it was.
    virtual bool loadFromMemory(const void* data, unsigned length);
    virtual bool loadFromStream(QMBuffer& stream);
    virtual bool adoptJpegImage(JpegImage& image);
    virtual bool adoptPngImage(PngImage& image);
    // Makes the texture current on stage 0 for the next draw (making or
    // refilling it first when needed), then sets the renderer's blend mode to
    // blendMode unless bit 0 of flags is set. Main thread only.
    virtual void bind(unsigned flags) = 0;
    // Makes sure the pixels are in memory: a renderer that keeps a picture
    // only in its texture once drawn reads it back. Whatever reads the
    // pixels of a picture that may have been drawn calls it first; false
    // when the sprite has none. Reading back is main-thread work, as binding
    // is; the loader thread only meets pictures not yet drawn.
    virtual bool ensurePixels() { return pixels != nullptr; }

    // Pixel blocks, zeroed (throws std::bad_alloc when there is no memory);
    // a block a sprite owns is given back with freePixels.
    static uint32_t* allocatePixels(int texWidth, int texHeight);
    static void freePixels(uint32_t* block);
    // Smallest power of two not below n; 0 stays 0.
    static int nextPowerOfTwo(int n);

    // Packs an owned pixel block of a picture (not a render target) whose
    // padding is zero, and gives the block back; false, changing nothing,
    // when the sprite is not such a picture or packing fails.
    bool packPixels();
    // Unpacks the packed copy into a zeroed texWidth x texHeight block.
    bool unpackInto(uint32_t* block) const;
    // The pixels to read: the block, or the packed copy unpacked into a new
    // block left in scratch for the caller to free; null when there are none.
    const uint32_t* pixelsForReading(uint32_t*& scratch) const;

protected:
    QMSprite();
    // Takes size, blend mode, texture size, filter, dirty and scales; owns no
    // pixels yet (the class's clone fills them); never a render target.
    QMSprite(const QMSprite& source);

    // Helpers for the classes' clone operations.
    void copyPixelsFrom(const QMSprite& source);
    void recolourPixelsFrom(const QMSprite& source, const ColourMatrix& matrix);
    // Takes over a decoded block of w x h words, padding it to powers of two.
    bool adoptBlock(uint32_t* block, int w, int h, int blend);
};

// Sprite for the OpenGL renderer. A loaded picture is kept packed: the
// driver holds the texture's own copy once drawn, and each upload unpacks the
// picture for that moment only. Reading the pixels (ensurePixels) unpacks them
// for good; the first such picture is packed again once uploaded, a picture
// read a second time keeps its pixels (it is likely being changed).
class QMSpriteGL : public QMSprite {
public:
    int textureName = -1;
    uint8_t unpacks = 0;         // times ensurePixels unpacked the picture
    uint8_t packAfterUpload = 0; // pack the pixels once the next upload has them

    QMSpriteGL() = default;
    ~QMSpriteGL() override;
    QMSprite* cloneRecoloured(const ColourMatrix& matrix) override;
    QMSprite* clone() override;
    bool loadFromMemory(const void* data, unsigned length) override;
    bool loadFromStream(QMBuffer& stream) override;
    bool adoptJpegImage(JpegImage& image) override;
    bool adoptPngImage(PngImage& image) override;
    void bind(unsigned flags) override;
    bool ensurePixels() override;

    // Uploads the pixels into this sprite's texture name (taking one first).
    void upload();

protected:
    QMSpriteGL(const QMSpriteGL& source) : QMSprite(source) {}
};

// Texture-less sprite for renderer type 4 (tests and tools); bind does nothing.
class QMSpriteSW : public QMSprite {
public:
    QMSpriteSW() = default;
    QMSprite* cloneRecoloured(const ColourMatrix& matrix) override;
    QMSprite* clone() override;
    bool loadFromMemory(const void* data, unsigned length) override;
    bool loadFromStream(QMBuffer& stream) override;
    void bind(unsigned flags) override;

protected:
    QMSpriteSW(const QMSpriteSW& source) : QMSprite(source) {}
};

// A new empty sprite of the current renderer's class, or null without one.
QMSprite* newSprite();
// A sprite over width x height pixels of the current renderer's class, or null
// without one. A null block is allocated, cleared and owned; a given block is
// borrowed and must outlive the sprite. On the Direct3D renderer such a sprite
// is a render target.
QMSprite* newSpriteFromPixels(int width, int height, uint32_t* pixels);

// Whether the rows of count texels of texelBytes each, pitch bytes apart,
// hold one texel value.
bool sameTexelEverywhere(const void* rows, int count, int rowCount, int pitch, int texelBytes);

// Visits every live sprite, newest first, while holding the sprite list's lock.
// The callback must not make or destroy sprites.
void forEachSprite(const std::function<void(QMSprite*)>& visit);
int spriteCount();

// OpenGL: packs again the loaded pictures whose pixels were read (and so
// unpacked) but that have not been drawn yet, as their first upload would.
// For the loader, once it has read what it needs from its pictures.
void repackReadPictures();
// OpenGL: gives back every texture name handed out and marks every sprite as
// having none, so the next bind uploads again.
void deleteAllGLTextures();
// OpenGL: counts every upload and every release of texture names, so a
// renderer can tell whether a texture may have changed since it looked.
std::uint64_t glTextureGeneration();
