// fontbake: rasterises a TrueType font into glyph pages and writes the font
// record exactly as the UI file carries it (without the page image indices,
// which the UI compiler appends when it places the pages in its images
// table).
//
//   fontbake --out DIR --name NAME [--font FILE] [--size PX] [--chars LIST]
//            [--line-height N] [--padding N] [--page-size N] [--outline N]
//
// Writes DIR/NAME.fnt (the record) and DIR/NAME-0.png, NAME-1.png ... (one
// RGBA page each: white, the glyph coverage in alpha). The same arguments
// give the same bytes on every run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Printable ASCII and the upper half of Latin-1; the gap from 127 to 159 holds control codes.
constexpr const char* kDefaultChars = "32-126,160-255";

// The settings of one run, filled by parseArgs. A lineHeight of -1 means that main takes the
// font's own; empty out or name is refused.
struct Options {
    std::string font = kDefaultFont;
    std::string out;
    std::string name;
    int size = 20;
    std::string chars = kDefaultChars;
    int lineHeight = -1;
    int padding = 1;
    int pageSize = 256;
    int outline = 0;
};

// One glyph entry of the record. The offsets place the picture relative to the pen and the top of
// the line, while sourceX and sourceY are its corner in the page. A blank such as the space keeps
// page -1 and a zero size, and carries only its advance.
struct Glyph {
    unsigned unit = 0;
    int page = -1;
    int advance = 0;
    int xOffset = 0, yOffset = 0;
    int sourceX = 0, sourceY = 0;
    int width = 0, height = 0;
};

struct Page {
    std::vector<std::uint8_t> rgba; // pageSize x pageSize x 4
};

void usage(FILE* to)
{
    std::fprintf(to,
                 "usage: fontbake --out DIR --name NAME [--font FILE] [--size PX] [--chars LIST]\n"
                 "                [--line-height N] [--padding N] [--page-size N] [--outline N]\n"
                 "  --font FILE       TrueType or OpenType font (default %s)\n"
                 "  --size PX         pixel size of the em (default 20)\n"
                 "  --chars LIST      code units to bake, e.g. 32-126,160-255,0x20AC (default %s)\n"
                 "  --line-height N   line height in pixels (default: the font's own)\n"
                 "  --padding N       empty pixels around every glyph picture (default 1)\n"
                 "  --page-size N     width and height of a page, 16..256 (default 256)\n"
                 "  --outline N       a dark rim N pixels wide around every glyph, 0..8 (default 0):\n"
                 "                    text drawn in white then reads on light and dark ground alike\n"
                 "Writes DIR/NAME.fnt and DIR/NAME-<page>.png.\n",
                 kDefaultFont, kDefaultChars);
}

// Base 0 lets strtol take hexadecimal such as 0x20AC, but also reads a leading 0 as octal, so 010
// is 8. The whole string must be used up, and out is left alone on failure.
bool parseInt(const std::string& s, long& out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

// Fills out from a comma-separated list of single units and inclusive ranges. The set sorts them
// and merges duplicates, so "65-67,66" gives 65, 66, 67; main and writeRecord rely on that
// ascending order.
bool parseChars(const std::string& list, std::set<unsigned>& out, std::string& error)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty items are skipped, so a doubled or trailing comma does no harm.
        if (!item.empty()) {
            // The search starts at 1 so that a leading minus stays with its number: "-5" is read
            // as -5 and refused below, while "32-126" splits into 32 and 126.
            size_t dash = item.find('-', 1);
            long lo = 0, hi = 0;
            bool ok = dash == std::string::npos
                          ? parseInt(item, lo) && (hi = lo, true)
                          : parseInt(item.substr(0, dash), lo) && parseInt(item.substr(dash + 1), hi);
            if (!ok || lo < 1 || hi < lo || hi > 0xFFFF) {
                error = "bad character range \"" + item + "\" (code units 1..0xFFFF)";
                return false;
            }
            for (long c = lo; c <= hi; ++c) {
                // These code units are markup in every text; a glyph there could never be drawn.
                if (c >= 0xFF00) {
                    error = "code units from 0xFF00 up are markup and cannot have glyphs";
                    return false;
                }
                out.insert(static_cast<unsigned>(c));
            }
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (out.empty()) {
        error = "no characters to bake";
        return false;
    }
    return true;
}

// Reads the options in pairs of name and value; a repeated option takes its last value. On false,
// error holds the message for main to print.
bool parseArgs(int argc, char** argv, Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        }
        // This comes before the name is looked at, so an unknown option at the very end is
        // reported as lacking its value.
        if (i + 1 >= argc) {
            error = "missing value after " + a;
            return false;
        }
        std::string v = argv[++i];
        long n = 0;
        // Checks the range while the value is still a long, so the cast to int loses nothing, and
        // leaves dest at its default on failure.
        auto number = [&](int lo, int hi, int& dest) {
            if (!parseInt(v, n) || n < lo || n > hi) {
                error = a + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
            dest = static_cast<int>(n);
            return true;
        };
        if (a == "--font")
            o.font = v;
        else if (a == "--out")
            o.out = v;
        else if (a == "--name")
            o.name = v;
        else if (a == "--chars")
            o.chars = v;
        else if (a == "--size") {
            if (!number(4, 200, o.size))
                return false;
        } else if (a == "--line-height") {
            if (!number(1, 32767, o.lineHeight))
                return false;
        } else if (a == "--padding") {
            if (!number(0, 8, o.padding))
                return false;
        } else if (a == "--page-size") {
            if (!number(16, 256, o.pageSize))
                return false;
        } else if (a == "--outline") {
            if (!number(0, 8, o.outline))
                return false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (o.out.empty() || o.name.empty()) {
        error = "--out and --name are required";
        return false;
    }
    if (o.name.find('/') != std::string::npos) {
        error = "--name must be a plain file name";
        return false;
    }
    return true;
}

// The libpng calls live apart from any C++ object, so that a longjmp out
// of them crosses no destructor and no half-made string.
const char* writePngRows(FILE* f, const uint8_t* rgba, int size)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Handles both failures: png_destroy_write_struct accepts a null png or info.
        png_destroy_write_struct(&png, &info);
        return "out of memory writing ";
    }
    // An error inside libpng jumps back here with a nonzero result. Both pointers were set before
    // this call and are not changed until the final destroy, so they are still valid for the
    // clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "libpng failed writing ";
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * size * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return nullptr;
}

// Owns the file handle and closes it on both paths after opening; writePngRows only borrows it.
// The page must hold size x size x 4 bytes.
bool writePng(const std::string& path, const Page& page, int size, std::string& error)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    if (const char* failure = writePngRows(f, page.rgba.data(), size)) {
        std::fclose(f);
        error = failure + path;
        return false;
    }
    // Buffered data may reach the disk only at the close, so a full disk can show up here first.
    if (std::fclose(f) != 0) {
        error = "cannot finish " + path;
        return false;
    }
    return true;
}

// Writes the line height low byte first, the page count and the block count, then the blocks. A
// block gathers the units that share a high byte: that byte, a glyph count, and nine bytes per
// glyph. Unit 0x20AC thus lands in block 0x20 with the low byte 0xAC.
bool writeRecord(const std::string& path, int lineHeight, int pageCount, const std::vector<Glyph>& glyphs,
                 std::string& error)
{
    // The map puts blocks in ascending order, and units inside a block keep the order of glyphs.
    // The pointers refer into the caller's vector, which must not change meanwhile.
    std::map<unsigned, std::vector<const Glyph*>> blocks;
    for (const Glyph& g : glyphs)
        blocks[g.unit >> 8].push_back(&g);
    std::vector<std::uint8_t> out;
    // Keeps the low eight bits, so negative values come out in two's complement: an offset of -3
    // is written as 253, and the page -1 of a blank as 255.
    auto u8 = [&](int v) { out.push_back(static_cast<std::uint8_t>(v & 0xFF)); };
    u8(lineHeight);
    u8(lineHeight >> 8);
    u8(pageCount);
    u8(static_cast<int>(blocks.size())); // 256 blocks are written as 0
    for (const auto& [high, list] : blocks) {
        u8(static_cast<int>(high));
        u8(static_cast<int>(list.size())); // 256 glyphs are written as 0
        for (const Glyph* g : list) {
            u8(static_cast<int>(g->unit & 0xFF));
            u8(g->page);
            u8(g->advance);
            u8(g->xOffset);
            u8(g->yOffset);
            u8(g->sourceX);
            u8(g->sourceY);
            u8(g->width);
            u8(g->height);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that the file is closed even after a short write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok)
        error = "cannot finish " + path;
    return ok;
}

// Exit codes as every tool of ours has them: 2 for a request that is wrong
// as written (usage), 1 for one that could not be carried out.
int fail(const std::string& message)
{
    std::fprintf(stderr, "fontbake: %s\n", message.c_str());
    return 1;
}

} // namespace

// Takes the units in ascending order, renders them one by one and packs the pictures into pages in
// rows, left to right and top to bottom. The record and the images are written only after the last
// glyph is placed, so a glyph that breaks a limit ends the run before any output file is opened.
// The early exits inside the loop release the face and the library themselves.
int main(int argc, char** argv)
{
    Options o;
    std::string error;
    if (!parseArgs(argc, argv, o, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        usage(stderr);
        return 2;
    }
    std::set<unsigned> units;
    if (!parseChars(o.chars, units, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 2;
    }

    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib))
        return fail("FreeType cannot start");
    FT_Face face = nullptr;
    if (FT_New_Face(lib, o.font.c_str(), 0, &face)) {
        FT_Done_FreeType(lib);
        return fail("cannot read the font " + o.font);
    }
    // A width of 0 tells FreeType to use the same value as the height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(o.size))) {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return fail("the font has no size " + std::to_string(o.size));
    }
    // Glyph tops are measured from the top of the line: the baseline sits
    // one ascender below it.
    const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    int lineHeight = o.lineHeight > 0 ? o.lineHeight : static_cast<int>((face->size->metrics.height + 32) >> 6);

    const int ps = o.pageSize, pad = o.padding;
    std::vector<Page> pages;
    std::vector<Glyph> glyphs;
    // penX and penY are the top left corner for the next picture, and shelf is the height of the
    // tallest picture in the current row.
    int penX = pad, penY = pad, shelf = 0;
    // Adds a page and moves the pen back to its corner, so the placing code must read penX and
    // penY after this call.
    auto newPage = [&]() {
        pages.push_back(Page{std::vector<std::uint8_t>(static_cast<size_t>(ps) * ps * 4, 0)});
        // Empty texels are white with no coverage, so filtering at glyph edges
        // never darkens them.
        for (size_t i = 0; i < pages.back().rgba.size(); i += 4)
            pages.back().rgba[i] = pages.back().rgba[i + 1] = pages.back().rgba[i + 2] = 255;
        penX = pad;
        penY = pad;
        shelf = 0;
    };
    int missing = 0;
    for (unsigned unit : units) {
        FT_UInt index = FT_Get_Char_Index(face, unit);
        // Index 0 is FreeType's answer for a character the font lacks. It is counted and left out,
        // not drawn as the font's placeholder box.
        if (index == 0) {
            ++missing;
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) {
            ++missing;
            continue;
        }
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        Glyph g;
        g.unit = unit;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // The advance is one unsigned byte in the record, so a larger or negative one would wrap.
        if (g.advance < 0 || g.advance > 255) {
            FT_Done_Face(face);
            FT_Done_FreeType(lib);
            return fail("glyph " + std::to_string(unit) + " advances more than 255 pixels; use a smaller --size");
        }
        const int rim = o.outline;
        int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        // Blanks have an empty bitmap and skip the packing, but are still added to glyphs below
        // for their advance.
        if (w > 0 && h > 0) {
            if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
                FT_Done_Face(face);
                FT_Done_FreeType(lib);
                return fail("the font renders glyph " + std::to_string(unit) + " without grey levels");
            }
            // The picture grows by the rim on every side; its texels are white
            // where the glyph covers them and dark in the rim around it.
            const int gw = w, gh = h;
            // With a rim of 2, a 10 x 12 bitmap becomes a 14 x 16 picture.
            w += 2 * rim;
            h += 2 * rim;
            std::vector<std::uint8_t> cover(static_cast<size_t>(w) * h, 0), edge(cover.size(), 0);
            // Copies the bitmap to the middle of the larger picture. Bitmap rows lie pitch bytes
            // apart, which may be more than the width, so gw cannot serve as the step.
            for (int y = 0; y < gh; ++y)
                for (int x = 0; x < gw; ++x)
                    cover[static_cast<size_t>(y + rim) * w + x + rim] =
                        bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x];
            // Spreads the coverage outwards: edge takes the strongest coverage found within a disc
            // around the texel. With a rim of 0 the disc is the texel itself, and edge equals
            // cover.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int best = 0;
                    for (int dy = -rim; dy <= rim; ++dy)
                        for (int dx = -rim; dx <= rim; ++dx) {
                            // The extra rim in the limit rounds the disc out a little. For a rim
                            // of 2 the limit is 6, so the step (2, 1) with 5 counts and the corner
                            // (2, 2) with 8 does not.
                            const int sx = x + dx, sy = y + dy;
                            if (sx < 0 || sy < 0 || sx >= w || sy >= h || dx * dx + dy * dy > rim * rim + rim)
                                continue;
                            best = std::max(best, static_cast<int>(cover[static_cast<size_t>(sy) * w + sx]));
                        }
                    edge[static_cast<size_t>(y) * w + x] = static_cast<std::uint8_t>(best);
                }
            // Both offsets move out by the rim, so the glyph itself stays in place. With an
            // ascender of 19, a bitmap top 14 above the baseline and a rim of 1, yOffset is 19 -
            // 14 - 1 = 4.
            g.xOffset = slot->bitmap_left - rim;
            g.yOffset = ascender - slot->bitmap_top - rim;
            // Picture sizes are bytes in the record, so 256 would be written as 0.
            if (w > 255 || h > 255 || w + 2 * pad > ps || h + 2 * pad > ps || g.xOffset < -128 || g.xOffset > 127 ||
                g.yOffset < -128 || g.yOffset > 127) {
                FT_Done_Face(face);
                FT_Done_FreeType(lib);
                return fail("glyph " + std::to_string(unit) +
                            " does not fit the record's limits; use a smaller --size");
            }
            // The first page is made only for a real picture, so a set of blanks alone gives a
            // record with no pages.
            if (pages.empty())
                newPage();
            // Starts a new row when the picture and its right padding pass the edge. With a page
            // of 256, padding 1 and penX 240, a width of 15 ends exactly at 256 and stays; 16
            // moves down.
            if (penX + w + pad > ps) {
                penX = pad;
                penY += shelf + pad;
                shelf = 0;
            }
            // Tested after the row change, since that may have pushed penY too far down. The fresh
            // page needs no second test.
            if (penY + h + pad > ps)
                newPage();
            // The highest page index is then 126, which stays clear of the 255 that marks a blank.
            if (pages.size() > 127) {
                FT_Done_Face(face);
                FT_Done_FreeType(lib);
                return fail("more than 127 pages; use a smaller --size or fewer --chars");
            }
            // Taken only now, because adding a page may move the vector's elements and leave an
            // older reference dangling.
            Page& page = pages.back();
            for (int y = 0; y < h; ++y) {
                std::uint8_t* dst = page.rgba.data() + (static_cast<size_t>(penY + y) * ps + penX) * 4;
                for (int x = 0; x < w; ++x) {
                    const int c = cover[static_cast<size_t>(y) * w + x];
                    // Without a rim the colour stays the white set by newPage, and only the alpha
                    // is written.
                    if (rim == 0) {
                        dst[x * 4 + 3] = static_cast<std::uint8_t>(c);
                        continue;
                    }
                    // White over the rim's dark brown by the glyph's coverage.
                    const int a = edge[static_cast<size_t>(y) * w + x];
                    const std::uint8_t rimColour[3] = {0x3a, 0x24, 0x14};
                    // c = 255 gives pure white and c = 0 the plain rim colour. For c = 128 the
                    // first channel is (58 * 127 + 255 * 128) / 255 = 156.
                    for (int k = 0; k < 3; ++k)
                        dst[x * 4 + k] = static_cast<std::uint8_t>((rimColour[k] * (255 - c) + 255 * c) / 255);
                    dst[x * 4 + 3] = static_cast<std::uint8_t>(std::max(a, c));
                }
            }
            g.page = static_cast<int>(pages.size()) - 1;
            g.sourceX = penX;
            g.sourceY = penY;
            g.width = w;
            g.height = h;
            // Neighbours share one strip of padding, so the gap between two pictures is pad, not
            // twice pad.
            penX += w + pad;
            shelf = std::max(shelf, h);
        }
        glyphs.push_back(g);
    }
    // The pages hold their own copies of the texels, so the font can go before anything is
    // written.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    if (glyphs.empty())
        return fail("the font has none of the characters asked for");
    // The output directory is not created here; if it is missing, opening the record fails.
    const std::string base = o.out + "/" + o.name;
    if (!writeRecord(base + ".fnt", lineHeight, static_cast<int>(pages.size()), glyphs, error))
        return fail(error);
    // A failure here leaves the record and the earlier pages on disk.
    for (size_t i = 0; i < pages.size(); ++i)
        if (!writePng(base + "-" + std::to_string(i) + ".png", pages[i], ps, error))
            return fail(error);
    std::printf("%s: %zu glyphs on %zu page(s), line height %d", o.name.c_str(), glyphs.size(), pages.size(),
                lineHeight);
    // Characters left out are only reported; the exit status stays 0 as long as one glyph was
    // baked.
    if (missing)
        std::printf(", %d character(s) not in the font", missing);
    std::printf("\n");
    return 0;
}
