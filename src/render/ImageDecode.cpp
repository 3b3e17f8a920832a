#include "render/ImageDecode.h"

#include <csetjmp>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "engine/QMBuffer.h"

// Both libraries report fatal errors by longjmp. Between each setjmp and the
// library calls below there are no objects with destructors, and everything
// that a jump must see is either written before the setjmp or volatile.

namespace {

inline uint32_t packRGBA(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

bool sizeAcceptable(size_t w, size_t h)
{
    return w > 0 && h > 0 && w <= static_cast<size_t>(kMaxImageSide) && h <= static_cast<size_t>(kMaxImageSide) &&
           static_cast<uint64_t>(w) * h <= kMaxImagePixels;
}

// The innermost budget scope of each thread that has one. Kept in a table
// rather than in thread-local storage, which the sanitizer builds handle
// badly next to the GL driver's own.
std::mutex g_scopesLock;
std::vector<std::pair<std::thread::id, PixelBudget::Scope*>> g_innermost;

PixelBudget::Scope* innermostScope()
{
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& [thread, scope] : g_innermost)
        if (thread == self)
            return scope;
    return nullptr;
}

void setInnermostScope(PixelBudget::Scope* scope)
{
    const std::thread::id self = std::this_thread::get_id();
    for (auto it = g_innermost.begin(); it != g_innermost.end(); ++it)
        if (it->first == self) {
            if (scope)
                it->second = scope;
            else
                g_innermost.erase(it);
            return;
        }
    if (scope)
        g_innermost.emplace_back(self, scope);
}

// Enough for the coefficients of a progressive CMYK picture of the largest
// accepted size, with room for the library's smaller buffers.
constexpr long kJpegWorkingMemory = static_cast<long>(kMaxImagePixels * 4 * sizeof(short) + (size_t{16} << 20));

// ---------------------------------------------------------------- PNG

void pngReadMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* image = static_cast<PngImage*>(png_get_io_ptr(png));
    if (count > image->length - image->cursor)
        png_error(png, "read past the end of the image data");
    std::memcpy(out, image->start + image->cursor, count);
    image->cursor += count;
}

void pngReadStream(png_structp png, png_bytep out, png_size_t count)
{
    auto* stream = static_cast<QMBuffer*>(png_get_io_ptr(png));
    if (count > static_cast<png_size_t>(INT32_MAX) ||
        stream->readSome(out, static_cast<int32_t>(count)) != static_cast<int32_t>(count))
        png_error(png, "read past the end of the stream");
}

// Decodes from `file` or `stream` when given, else from the image's memory read state.
bool decodePng(PngImage& image, FILE* file, QMBuffer* stream)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    uint32_t* volatile block = nullptr;
    png_bytep volatile samples = nullptr;
    png_bytepp volatile rowList = nullptr;
    volatile uint64_t charged = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete[] block;
        delete[] samples;
        delete[] rowList;
        PixelBudget::giveBack(charged);
        return false;
    }
    if (file)
        png_init_io(png, file);
    else if (stream)
        png_set_read_fn(png, stream, pngReadStream);
    else
        png_set_read_fn(png, &image, pngReadMemory);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);

    // The size is known, and checked, before the rows are allocated.
    png_read_info(png, info);
    const size_t w = png_get_image_width(png, info);
    const size_t h = png_get_image_height(png, info);
    if (!sizeAcceptable(w, h) || !PixelBudget::take(PixelBudget::held(w, h))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    charged = PixelBudget::held(w, h);

    // Palettes and transparency chunks expand, grey below 8 bits widens to 8
    // and 16-bit samples drop to 8 bits: what is left is grey with alpha, RGB
    // or RGBA. Plain grey, one channel without alpha, is not a layout the
    // game's pictures come in, and is refused.
    png_set_expand(png);
    png_set_strip_16(png);
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const int depth = png_get_bit_depth(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (depth != 8 || channels < 2 || channels > 4 || rowBytes < w * static_cast<size_t>(channels))
        png_error(png, "unexpected layout after the transforms");
    samples = new (std::nothrow) png_byte[rowBytes * h];
    rowList = new (std::nothrow) png_bytep[h];
    if (!samples || !rowList)
        png_error(png, "out of memory");
    for (size_t y = 0; y < h; ++y)
        rowList[y] = samples + y * rowBytes;
    png_read_image(png, rowList);
    png_read_end(png, nullptr);
    png_bytepp rows = rowList;

    int flags = 0;
    block = new (std::nothrow) uint32_t[w * h];
    const bool ok = block != nullptr;
    if (ok) {
        for (size_t y = 0; y < h; ++y) {
            const png_bytep row = rows[y];
            uint32_t* out = block + y * w;
            for (size_t x = 0; x < w; ++x) {
                const png_bytep p = row + x * static_cast<size_t>(channels);
                unsigned r, g, b, a;
                if (channels == 4) {
                    r = p[0], g = p[1], b = p[2], a = p[3];
                } else if (channels == 3) {
                    r = p[0], g = p[1], b = p[2], a = 255;
                } else {
                    r = g = b = p[0], a = p[1];
                }
                if (a < static_cast<unsigned>(PngImage::kOpaqueAlpha))
                    flags |= PngImage::kTranslucent;
                out[x] = packRGBA(r, g, b, a);
            }
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    delete[] samples;
    delete[] rowList;
    if (!ok) {
        delete[] block;
        PixelBudget::giveBack(charged);
        return false;
    }
    delete[] image.pixels;
    image.pixels = block;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.flags = flags;
    return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    void (*defaultEmit)(j_common_ptr, int);
    // Where the data ran out, if they did: the scan then being read (0
    // before the first) and the rows of it that were complete.
    bool ranOut;
    int scanAtEnd;
    size_t rowsAtEnd;
};

void jpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Every source (ours and the library's file source) warns when it has to
// make up an end marker; the first such warning records how far the picture got.
void jpegEmit(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !err->ranOut && cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        err->ranOut = true;
        err->scanAtEnd = d->input_scan_number;
        err->rowsAtEnd = static_cast<size_t>(d->input_iMCU_row) * static_cast<size_t>(d->max_v_samp_factor) * DCTSIZE;
    }
    err->defaultEmit(cinfo, level);
}

// A picture whose data ended inside its first scan before kMinJpegRowShare
// of its rows is mostly made-up grey: refused.
bool tooLittleData(const JpegErrorManager& err, size_t height)
{
    return err.ranOut && err.scanAtEnd <= 1 && err.rowsAtEnd * kMinJpegRowShare < height;
}

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

void memInit(j_decompress_ptr) {}
void memTerm(j_decompress_ptr) {}

// The block has run out: finish the picture as if an end marker followed,
// with a warning, rather than feeding the data again.
boolean memFill(j_decompress_ptr cinfo)
{
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kFakeEoi;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}

void memSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<size_t>(count) > src->bytes_in_buffer) {
        // Skipping past the end of the block leaves only the end marker.
        (void)(*src->fill_input_buffer)(cinfo);
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

void installMemorySource(j_decompress_ptr cinfo, const uint8_t* data, size_t length)
{
    if (!cinfo->src) {
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
    }
    jpeg_source_mgr* src = cinfo->src;
    src->init_source = memInit;
    src->fill_input_buffer = memFill;
    src->skip_input_data = memSkip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = memTerm;
    src->next_input_byte = data;
    src->bytes_in_buffer = length;
}

// Source over a stream, read in blocks as the library asks.
struct StreamSource {
    jpeg_source_mgr pub;
    QMBuffer* stream;
    JOCTET* buffer;
};
constexpr int32_t kStreamBlock = 4096;

boolean streamFill(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    const int32_t n = src->stream->readSome(src->buffer, kStreamBlock);
    if (n <= 0)
        return memFill(cinfo);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = static_cast<size_t>(n);
    return TRUE;
}

void streamSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
    if (static_cast<size_t>(count) <= src->pub.bytes_in_buffer) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
        return;
    }
    const int64_t beyond = count - static_cast<int64_t>(src->pub.bytes_in_buffer);
    QMBuffer* s = src->stream;
    const int64_t target = static_cast<int64_t>(s->position) + beyond;
    if (target >= s->end) {
        (void)memFill(cinfo);
        return;
    }
    s->seek(static_cast<int32_t>(target - s->origin));
    src->pub.bytes_in_buffer = 0;
}

void installStreamSource(j_decompress_ptr cinfo, QMBuffer* stream)
{
    auto common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* src = static_cast<StreamSource*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(StreamSource)));
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kStreamBlock));
    src->stream = stream;
    src->pub.init_source = memInit;
    src->pub.fill_input_buffer = streamFill;
    src->pub.skip_input_data = streamSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = memTerm;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    cinfo->src = &src->pub;
}

bool decodeJpeg(JpegImage& image, FILE* file, QMBuffer* stream, const uint8_t* data, size_t length)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.defaultEmit = err.pub.emit_message;
    err.pub.emit_message = jpegEmit;
    err.ranOut = false;
    err.scanAtEnd = 0;
    err.rowsAtEnd = 0;
    uint32_t* volatile block = nullptr;
    volatile uint64_t charged = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete[] block;
        PixelBudget::giveBack(charged);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else if (stream)
        installStreamSource(&cinfo, stream);
    else
        installMemorySource(&cinfo, data, length);
    jpeg_read_header(&cinfo, TRUE);

    // Grey converts to RGB in the library; CMYK (and YCCK, which the library
    // turns into CMYK) is converted below. Nothing else is accepted.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    if (!sizeAcceptable(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The library's own working memory (whole-picture coefficient buffers of
    // progressive files) stays within what an accepted picture needs.
    cinfo.mem->max_memory_to_use = kJpegWorkingMemory;
    jpeg_start_decompress(&cinfo);
    const size_t w = cinfo.output_width;
    const size_t h = cinfo.output_height;
    const int components = cinfo.output_components;
    if (!sizeAcceptable(w, h) || components != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Adobe writes CMYK inverted.
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                   static_cast<JDIMENSION>(w * components), 1);
    // The first row is decoded before the picture's block exists, so a file
    // that is a header and little else costs no more than a row.
    const bool firstRow = jpeg_read_scanlines(&cinfo, buffer, 1) == 1;
    if (!firstRow || tooLittleData(err, h) || !PixelBudget::take(PixelBudget::held(w, h))) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    charged = PixelBudget::held(w, h);
    block = new (std::nothrow) uint32_t[w * h];
    if (!block) {
        jpeg_destroy_decompress(&cinfo);
        PixelBudget::giveBack(charged);
        return false;
    }
    for (bool haveRow = true; haveRow;
         haveRow = cinfo.output_scanline < cinfo.output_height && jpeg_read_scanlines(&cinfo, buffer, 1) == 1) {
        const JSAMPLE* row = buffer[0];
        uint32_t* out = block + (cinfo.output_scanline - 1) * w;
        for (size_t x = 0; x < w; ++x) {
            if (!cmyk) {
                const JSAMPLE* p = row + x * 3;
                out[x] = packRGBA(p[0], p[1], p[2], 255);
            } else {
                const JSAMPLE* p = row + x * 4;
                unsigned c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                }
                out[x] = packRGBA(c * k / 255, m * k / 255, y * k / 255, 255);
            }
        }
    }
    bool complete = cinfo.output_scanline == cinfo.output_height;
    if (complete)
        jpeg_finish_decompress(&cinfo);
    complete = complete && !tooLittleData(err, h);
    jpeg_destroy_decompress(&cinfo);
    if (!complete) {
        delete[] block;
        PixelBudget::giveBack(charged);
        return false;
    }
    delete[] image.pixels;
    image.pixels = block;
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    return true;
}

} // namespace

PngImage::~PngImage() { delete[] pixels; }

uint32_t* PngImage::takePixels()
{
    uint32_t* p = pixels;
    pixels = nullptr;
    return p;
}

bool PngImage::decodeFile(FILE* file)
{
    if (!file)
        return false;
    return decodePng(*this, file, nullptr);
}

bool PngImage::decodeMemory(const void* data, size_t len)
{
    if (!data || len < kMinPngLength || len > kMaxPngLength)
        return false;
    start = static_cast<const uint8_t*>(data);
    cursor = 0;
    length = len;
    return decodePng(*this, nullptr, nullptr);
}

bool PngImage::decodeStream(QMBuffer& stream) { return decodePng(*this, nullptr, &stream); }

JpegImage::~JpegImage() { delete[] pixels; }

uint32_t* JpegImage::takePixels()
{
    uint32_t* p = pixels;
    pixels = nullptr;
    return p;
}

bool JpegImage::decodeFile(FILE* file)
{
    if (!file)
        return false;
    return decodeJpeg(*this, file, nullptr, nullptr, 0);
}

bool JpegImage::decodeMemory(const void* data, size_t length)
{
    if (!data || length == 0)
        return false;
    return decodeJpeg(*this, nullptr, nullptr, static_cast<const uint8_t*>(data), length);
}

bool JpegImage::decodeStream(QMBuffer& stream) { return decodeJpeg(*this, nullptr, &stream, nullptr, 0); }

// ---------------------------------------------------------------- budgets

PixelBudget::Scope::Scope(PixelBudget& budget) : budget_(budget)
{
    std::lock_guard<std::mutex> hold(g_scopesLock);
    outer_ = innermostScope();
    setInnermostScope(this);
}

PixelBudget::Scope::~Scope()
{
    std::lock_guard<std::mutex> hold(g_scopesLock);
    setInnermostScope(outer_);
}

uint64_t PixelBudget::held(uint64_t w, uint64_t h)
{
    auto up = [](uint64_t n) {
        uint64_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    };
    return up(w) * up(h);
}

bool PixelBudget::take(uint64_t n)
{
    std::lock_guard<std::mutex> hold(g_scopesLock);
    Scope* innermost = innermostScope();
    for (Scope* s = innermost; s; s = s->outer_)
        if (s->budget_.left_ < n)
            return false;
    for (Scope* s = innermost; s; s = s->outer_)
        s->budget_.left_ -= n;
    return true;
}

void PixelBudget::giveBack(uint64_t n)
{
    std::lock_guard<std::mutex> hold(g_scopesLock);
    for (Scope* s = innermostScope(); s; s = s->outer_)
        s->budget_.left_ += n;
}

bool recogniseImage(const void* data, size_t length, ImageKind& kind)
{
    if (!data || length < 4)
        return false;
    const auto* b = static_cast<const uint8_t*>(data);
    int type = -1;
    if (b[0] == 'I' && b[1] == 'M' && b[2] == 'G')
        type = b[3];
    else if (b[3] == 'I' && b[2] == 'M' && b[1] == 'G')
        type = b[0];
    if (type >= 0) {
        kind.data = b + 4;
        kind.length = length - 4;
        kind.jpeg = type == ImageTag::kJpeg;
    } else {
        kind.data = b;
        kind.length = length;
        kind.jpeg = b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    }
    return true;
}
