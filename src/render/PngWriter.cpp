/*
 * Turns 32-bit pixel words into 8-bit PNG files. The surface and sprite entry points check their
 * source, then hand its pixels to writePng, which unpacks them into byte rows in memory before it
 * opens the file. writeRows then passes those rows to libpng. Failures come back as false with a
 * reason through fail, and a file that could not be completed is removed.
 */
#include "render/PngWriter.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

#include "platform/d3d/SoftDevice.h"
#include "render/QMSprite.h"

namespace {

bool fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return false;
}

// Writes prepared rows; kept free of objects with destructors between the
// setjmp and the library calls.
bool writeRows(std::FILE* file, int width, int height, int channels, png_bytep* rows)
{
    // With no handlers given, libpng's default error handling applies, which jumps to the setjmp
    // below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below lands here with a nonzero value. png and info are not
    // reassigned after this point, so both are still valid to destroy. The file stays open for the
    // caller to close.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(const std::string& path, int width, int height, const uint32_t* pixels, int pitch, PngPixelOrder order,
              bool keepAlpha, std::string* error)
{
    if (width <= 0 || height <= 0 || !pixels)
        return fail(error, "empty picture");
    if (pitch == 0)
        pitch = width;
    if (pitch < width)
        return fail(error, "pitch shorter than a row");
    const int channels = keepAlpha ? 4 : 3;
    // The cast comes first so that the product is computed in size_t and not in int. The row
    // pointers point into this block, so it must not be resized before writeRows returns.
    std::vector<png_byte> bytes(static_cast<size_t>(width) * height * channels);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        png_bytep out = bytes.data() + static_cast<size_t>(y) * width * channels;
        rows[static_cast<size_t>(y)] = out;
        // Rows are stepped by pitch but written by width: with width 3 and pitch 4, row 2 starts
        // at word 8 and the fourth word of each row is skipped.
        const uint32_t* in = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x, out += channels) {
            const uint32_t p = in[x];
            // As ARGB, 0x80FF4020 gives R 0xFF, G 0x40, B 0x20; in the other order the same colour
            // is the word 0x802040FF.
            if (order == PngPixelOrder::ARGB) {
                out[0] = static_cast<png_byte>(p >> 16), out[1] = static_cast<png_byte>(p >> 8);
                out[2] = static_cast<png_byte>(p);
            } else {
                out[0] = static_cast<png_byte>(p), out[1] = static_cast<png_byte>(p >> 8);
                out[2] = static_cast<png_byte>(p >> 16);
            }
            if (keepAlpha)
                out[3] = static_cast<png_byte>(p >> 24);
        }
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return fail(error, "cannot open " + path + " for writing");
    const bool written = writeRows(file, width, height, channels, rows.data());
    // Closing flushes buffered data and can fail by itself, so its result counts too. It is a
    // separate statement so that the file is closed even when writing failed.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return fail(error, "cannot write " + path);
    }
    return true;
}

bool writeSurfacePng(const std::string& path, const SoftSurface& surface, std::string* error)
{
    const SoftSurfaceDesc desc = surface.desc();
    if (softIsDepthFormat(desc.format))
        return fail(error, "a depth surface has no picture");
    const std::vector<uint32_t> pixels = surface.readPixels();
    if (pixels.size() < static_cast<size_t>(desc.width) * desc.height)
        return fail(error, "surface cannot be read");
    return writePng(path, static_cast<int>(desc.width), static_cast<int>(desc.height), pixels.data(), 0,
                    PngPixelOrder::ARGB, false, error);
}

bool writeSpritePng(const std::string& path, const QMSprite& sprite, std::string* error)
{
    // Reading the pixels back from a texture changes where they live, not what they are.
    if (!const_cast<QMSprite&>(sprite).ensurePixels())
        return fail(error, "sprite has no pixels");
    // The pitch is texWidth because rows are padded to texture size.
    return writePng(path, sprite.width, sprite.height, sprite.pixels, sprite.texWidth, PngPixelOrder::RGBA, true,
                    error);
}
