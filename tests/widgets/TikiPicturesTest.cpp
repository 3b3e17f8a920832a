// The whole tikis that the help pages, the tiki shop and the award icons cut
// from the tiki sheet lie clear inside their cells: a picture that reaches
// its cell's edge is cut there where it shows (the Monkey Tiki lost its
// ears) and one that crosses into a neighbour's cell shows as a stray
// fragment beside that neighbour (the Big Red's horns under the orange
// tiki). Every pixel of a cell's outermost ring must be clear, below the
// alpha that the renderers' alpha test draws at all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/ImageDecode.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"

namespace {

TEST(TikiPictures, EveryWholeTikiLiesClearInsideItsCell)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    const std::string path = PELNORA_BINARY_DIR "/ui/gen/art/tiles_tiki.png";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    PngImage sheet;
    const bool decoded = sheet.decodeFile(f);
    std::fclose(f);
    ASSERT_TRUE(decoded) << path;
    const struct {
        int rect;
        const char* name;
    } cells[] = {{uires::rect::RECT_TIKI_MONKEY, "Monkey"},   {uires::rect::RECT_TIKI_ORANGE, "Orange"},
                 {uires::rect::RECT_TIKI_VIOLET, "Violet"},   {uires::rect::RECT_TIKI_CYAN, "Cyan"},
                 {uires::rect::RECT_TIKI_VOLCANO, "Volcano"}, {uires::rect::RECT_TIKI_BIG_RED, "Big Red"},
                 {uires::rect::RECT_TIKI_BOMB, "Bomb"},       {uires::rect::RECT_TIKI_ISLAND, "E. Island"},
                 {uires::rect::RECT_TIKI_BLUE, "Blue"},       {uires::rect::RECT_TIKI_PARROT, "Parrot"},
                 {uires::rect::RECT_TIKI_GREEN, "Green"}};
    constexpr unsigned kDrawn = 8; // the alpha test's reference
    for (const auto& c : cells) {
        SCOPED_TRACE(c.name);
        const UIrect* r = layout.set().rects.get(c.rect);
        ASSERT_NE(r, nullptr);
        const int x0 = static_cast<int>(r->x), y0 = static_cast<int>(r->y);
        const int x1 = x0 + static_cast<int>(r->w) - 1, y1 = y0 + static_cast<int>(r->h) - 1;
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < sheet.width && y1 < sheet.height) << "the cell lies on the sheet";
        int touching = 0;
        std::string first;
        auto check = [&](int x, int y) {
            const unsigned alpha = sheet.pixels[y * sheet.width + x] >> 24;
            if (alpha >= kDrawn && touching++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + " alpha " + std::to_string(alpha);
        };
        for (int x = x0; x <= x1; ++x)
            check(x, y0), check(x, y1);
        for (int y = y0 + 1; y < y1; ++y)
            check(x0, y), check(x1, y);
        EXPECT_EQ(touching, 0) << "pixels of the cell's edge are drawn, the first at " << first;
    }
}

} // namespace
