/*
 * Encodes small pictures in memory from caller-supplied sample functions, with no file touched on
 * the way. For a PNG, packRow turns each row of the recipe into packed bytes, makePng hands those
 * rows to libpng, and pngWrite appends what libpng emits to the result vector. makeRgbaPng is a
 * thin recipe on top of that path, while makeJpeg feeds libjpeg one scanline at a time.
 * pngHeaderClaiming bypasses the encoders and lays out its bytes by hand, so it can claim
 * dimensions with no pixels behind them.
 */
#include "ImageFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace fixtures {

namespace {

// libpng calls this many times per image with pieces of any size, so it must append; the io
// pointer is the output vector given to png_set_write_fn.
void pngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void pngFlush(png_structp) {}

int channelsOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1; // palette index
    }
}

// Packs one row of samples at the given depth, most significant bits first.
std::vector<uint8_t> packRow(const PngRecipe& s, int y)
{
    const int ch = channelsOf(s.colourType);
    const size_t bits = static_cast<size_t>(s.width) * ch * s.bitDepth;
    // Rounds up to whole bytes: 5 palette pixels at 2 bits are 10 bits, so 2 bytes. The zero fill
    // matters because the sub-byte branch ORs into the row and leaves the padding bits untouched.
    std::vector<uint8_t> row((bits + 7) / 8, 0);
    size_t bit = 0;
    for (int x = 0; x < s.width; ++x) {
        for (int c = 0; c < ch; ++c) {
            const unsigned v = s.sample(x, y, c);
            if (s.bitDepth == 16) {
                // PNG stores 16-bit samples high byte first.
                row[bit / 8] = static_cast<uint8_t>(v >> 8);
                row[bit / 8 + 1] = static_cast<uint8_t>(v);
            } else if (s.bitDepth == 8) {
                row[bit / 8] = static_cast<uint8_t>(v);
            } else {
                // At depth 2 with bit at 2 the shift is 8 - 2 - 2 = 4, so a sample of 3 lands as
                // 0x30. The mask keeps an oversized sample from spilling into its neighbours.
                const int shift = 8 - s.bitDepth - static_cast<int>(bit % 8);
                row[bit / 8] |= static_cast<uint8_t>((v & ((1u << s.bitDepth) - 1)) << shift);
            }
            bit += static_cast<size_t>(s.bitDepth);
        }
    }
    return row;
}

} // namespace

Bytes makePng(const PngRecipe& s)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < s.height; ++y)
        rows.push_back(packRow(s, y));
    // These pointers lead into the buffers owned by rows, so rows has to outlive the write.
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    std::vector<png_color> palette;
    // Red sits in the low byte of an entry, the same order that rgba() builds; the top byte is
    // ignored.
    for (uint32_t p : s.palette)
        palette.push_back(png_color{static_cast<png_byte>(p & 0xFF), static_cast<png_byte>((p >> 8) & 0xFF),
                                    static_cast<png_byte>((p >> 16) & 0xFF)});
    std::vector<png_byte> alpha(s.paletteAlpha.begin(), s.paletteAlpha.end());
    // libpng reports errors by jumping back here, which turns a refused layout into an empty
    // result. The vectors are built above this point, so the jump does not skip their destructors.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 s.colourType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!alpha.empty())
        png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels)
{
    PngRecipe s;
    s.width = width;
    s.height = height;
    s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Channel c is byte c of the word: 0x04030201 gives 1, 2, 3, 4. Capturing by reference works
    // because makePng has finished with the function before this one returns.
    s.sample = [&](int x, int y, int c) { return (pixels[static_cast<size_t>(y) * width + x] >> (8 * c)) & 0xFFu; };
    return makePng(s);
}

Bytes makeJpeg(const JpegRecipe& s)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard handler ends the process on a fatal error, so unlike makePng there is no empty
    // result for a failure.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that must be set first; quality and progression
    // then override them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, s.quality, TRUE);
    if (s.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(s.width) * s.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < s.width; ++x)
            for (int c = 0; c < s.components; ++c)
                row[static_cast<size_t>(x) * s.components + c] = static_cast<JSAMPLE>(s.sample(x, y, c));
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    // Finishing flushes the last data and sets buffer and size, so the copy has to come after it.
    // The buffer was allocated by libjpeg and is freed here separately.
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

Bytes pngHeaderClaiming(uint32_t width, uint32_t height)
{
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto be32 = [&](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The chunk length counts the data alone: 4 + 4 for the size plus 5 more bytes, without type
    // and checksum.
    be32(13);
    const size_t chunkStart = out.size();
    out.insert(out.end(), {'I', 'H', 'D', 'R'});
    be32(width);
    be32(height);
    out.insert(out.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, no interlace
    // The checksum covers the chunk type and data but not the length, hence chunkStart being taken
    // after the length.
    const uLong crc = crc32(0, out.data() + chunkStart, static_cast<uInt>(out.size() - chunkStart));
    be32(static_cast<uint32_t>(crc));
    // Some image data so that a decoder which skipped the check would start allocating.
    out.insert(out.end(), 64, 0);
    return out;
}

} // namespace fixtures
