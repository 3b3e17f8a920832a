/*
 * Examines picture bytes for the UI file and makes simple pictures as PNG. inspectImage uses
 * payloadStart to skip a tag and choose the format, then has libpng or libjpeg decode the whole
 * picture, so the size it reports comes from data that could be read. A refusal is a text in
 * ImageInfo::error, and ok is set only after the last test. In the other direction,
 * encodeGenerated paints an RGBA buffer and encodeRgba compresses it in memory.
 */
#include "ImageTools.h"

#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE first.
#include <jpeglib.h>

#include "ui/UIFormat.h"

namespace uic {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Where the picture data starts, past an optional tag, and whether the game
// takes it for a JPEG.
size_t payloadStart(const std::vector<uint8_t>& b, bool& jpeg)
{
    // The tag is "IMG" plus a format byte, accepted in either byte order: I M G x or x G M I. With
    // a tag, x decides alone, 1 meaning JPEG, and the data is not looked at. Without one, the
    // bytes FF D8 FF mark a JPEG and everything else goes to the PNG check.
    jpeg = false;
    if (b.size() >= 4 && b[0] == 'I' && b[1] == 'M' && b[2] == 'G') {
        jpeg = b[3] == 1;
        return 4;
    }
    if (b.size() >= 4 && b[3] == 'I' && b[2] == 'M' && b[1] == 'G') {
        jpeg = b[0] == 1;
        return 4;
    }
    jpeg = b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    return 0;
}

struct MemReader {
    const uint8_t* data;
    size_t size, pos;
};

void readMem(png_structp png, png_bytep out, png_size_t n)
{
    auto* r = static_cast<MemReader*>(png_get_io_ptr(png));
    // pos never passes size, so the subtraction cannot wrap. png_error does not return but jumps
    // to the setjmp in readPngSize, so the copy is not reached.
    if (r->size - r->pos < n)
        png_error(png, "the picture ends early");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

void quietWarning(png_structp, png_const_charp) {}

// The libpng calls live apart from any C++ object: a longjmp out of them
// must not cross a destructor or leave a string half assigned.
const char* readPngSize(const uint8_t* p, size_t n, int& channels, int& width, int& height)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
    png_infop pinfo = png ? png_create_info_struct(png) : nullptr;
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return "out of memory";
    }
    MemReader reader{p, n, 0};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return "the PNG data is damaged";
    }
    png_set_read_fn(png, &reader, readMem);
    // Decodes the pixels too, which brings out damage behind an intact header.
    // PNG_TRANSFORM_EXPAND turns a palette into RGB and tRNS into alpha, so channels counts the
    // expanded form: 3 for a palette, 4 for one with tRNS.
    png_read_png(png, pinfo, PNG_TRANSFORM_EXPAND, nullptr);
    channels = png_get_channels(png, pinfo);
    width = static_cast<int>(png_get_image_width(png, pinfo));
    height = static_cast<int>(png_get_image_height(png, pinfo));
    png_destroy_read_struct(&png, &pinfo, nullptr);
    return nullptr;
}

void inspectPng(const uint8_t* p, size_t n, ImageInfo& info)
{
    info.kind = "png";
    if (n < uiformat::kPngMinBytes || n > uiformat::kPngMaxBytes) {
        info.error = "a PNG must be 8 to 10,000,000 bytes long, this one is " + std::to_string(n);
        return;
    }
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    // 33 bytes are the 8 of the signature plus the 25 of the IHDR chunk, which makes the reads at
    // offsets 24 and 25 below stay inside the data.
    if (n < 33 || std::memcmp(p, sig, 8) != 0 || std::memcmp(p + 12, "IHDR", 4) != 0) {
        info.error = "neither a PNG nor a JPEG";
        return;
    }
    int depth = p[24], colourType = p[25];
    bool transparency = false;
    // Walks the chunks up to IDAT, since tRNS must stand before it. A chunk takes 12 bytes beside
    // its data, so IHDR with 13 moves at from 8 to 33. The loop condition keeps n - at - 8 from
    // wrapping, and the length test keeps at within reach of n.
    for (size_t at = 8; at + 8 <= n;) {
        uint32_t len = be32(p + at);
        if (std::memcmp(p + at + 4, "tRNS", 4) == 0)
            transparency = true;
        if (std::memcmp(p + at + 4, "IDAT", 4) == 0)
            break;
        if (len > n - at - 8)
            break;
        at += 12 + static_cast<size_t>(len);
    }
    if (depth == 16) {
        info.error = "16-bit PNG samples are not allowed in the UI file (readers of the format need not take them); "
                     "save it with 8 bits";
        return;
    }
    // Plain grey would expand to 1 channel; with tRNS it gains alpha and has 2, which the channel
    // test below accepts.
    if (colourType == 0 && !transparency) {
        info.error = "a plain greyscale PNG is not allowed in the UI file (readers of the format need not take it); "
                     "save it as RGB, RGBA, grey+alpha or paletted";
        return;
    }
    int channels = 0;
    if (const char* failure = readPngSize(p, n, channels, info.width, info.height)) {
        info.error = failure;
        return;
    }
    if (channels < 2 || channels > 4) {
        info.error = "the PNG has " + std::to_string(channels) + " channels after expansion; the game reads 2, 3 or 4";
        return;
    }
    info.ok = true;
}

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the whole program. The cast works because
// mgr is the first member of JpegError and must stay so.
void jpegFail(j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

// As with PNG, the libjpeg calls run where a longjmp crosses no C++ object;
// the scanline buffer comes from the decoder's own pool.
const char* readJpegSize(const uint8_t* p, size_t n, int& components, int& width, int& height)
{
    jpeg_decompress_struct d;
    JpegError err;
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&d);
        return "the JPEG data is damaged";
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, const_cast<unsigned char*>(p), static_cast<unsigned long>(n));
    jpeg_read_header(&d, TRUE);
    components = d.num_components;
    // Not a failure here: null is returned with the size untouched, and inspectJpeg words the
    // error from components.
    if (components != 3) {
        jpeg_destroy_decompress(&d);
        return nullptr;
    }
    jpeg_start_decompress(&d);
    JSAMPARRAY rows = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                             d.output_width * static_cast<JDIMENSION>(d.output_components), 1);
    // The rows are thrown away, but they must all be read: jpeg_finish_decompress raises an error
    // when lines are left.
    while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, rows, 1);
    width = static_cast<int>(d.output_width);
    height = static_cast<int>(d.output_height);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return nullptr;
}

void inspectJpeg(const uint8_t* p, size_t n, ImageInfo& info)
{
    info.kind = "jpeg";
    if (n == 0) {
        info.error = "an empty JPEG";
        return;
    }
    int components = 0;
    if (const char* failure = readJpegSize(p, n, components, info.width, info.height)) {
        info.error = failure;
        return;
    }
    if (components != 3) {
        info.error = "a JPEG must have 3 components, this one has " + std::to_string(components);
        return;
    }
    info.ok = true;
}

void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Must be passed even though it does nothing, because with a null flush function libpng may use
// its default, which treats the io pointer as a FILE.
void noFlush(png_structp) {}

std::vector<uint8_t> encodeRgba(int w, int h, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * w * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace

ImageInfo inspectImage(const std::vector<uint8_t>& bytes)
{
    ImageInfo info;
    bool jpeg;
    size_t start = payloadStart(bytes, jpeg);
    const uint8_t* p = bytes.data() + start;
    // Cannot wrap for short input, since payloadStart returns 4 only when there are at least 4
    // bytes.
    size_t n = bytes.size() - start;
    if (bytes.size() < 4) {
        info.error = "a picture shorter than 4 bytes";
        return info;
    }
    if (jpeg)
        inspectJpeg(p, n, info);
    else
        inspectPng(p, n, info);
    return info;
}

std::vector<uint8_t> encodeGenerated(const GeneratedImage& g)
{
    int w = g.width, h = g.height;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    auto put = [&](int x, int y, uint32_t argb) {
        uint8_t* px = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        // Turns 0xAARRGGBB into the byte order R, G, B, A: 0x80FF0000 is stored as FF 00 00 80.
        px[0] = (argb >> 16) & 0xFF;
        px[1] = (argb >> 8) & 0xFF;
        px[2] = argb & 0xFF;
        px[3] = argb >> 24;
    };
    int cell = g.cell > 0 ? g.cell : 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = g.fill;
            // With cell 8, pixel (8, 0) gives 1 + 0 and takes the checker colour, while (8, 8)
            // gives 2 and keeps the fill. The border is tested afterwards, so it covers the
            // pattern.
            if (g.checker && ((x / cell) + (y / cell)) % 2 == 1)
                c = g.checkerColour;
            if (g.border &&
                (x < g.borderWidth || y < g.borderWidth || x >= w - g.borderWidth || y >= h - g.borderWidth))
                c = g.borderColour;
            put(x, y, c);
        }
    return encodeRgba(w, h, rgba);
}

std::vector<uint8_t> placeholderPng()
{
    GeneratedImage g;
    g.fill = 0;
    return encodeGenerated(g);
}

std::string imageExtension(const std::vector<uint8_t>& bytes)
{
    bool jpeg;
    size_t start = payloadStart(bytes, jpeg);
    // A tagged picture has start 4 and ends up as "bin", because its bytes do not begin like a
    // plain JPEG or PNG file.
    if (start == 0 && jpeg)
        return "jpg";
    if (start == 0 && bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P')
        return "png";
    return "bin";
}

} // namespace uic
