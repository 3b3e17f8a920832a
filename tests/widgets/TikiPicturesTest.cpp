// The pictures cut from the tile sheets lie clear inside their cells: the
// whole tikis that the help pages, the tiki shop and the award icons show,
// and every board picture the boards draw cell by cell. A picture that
// reaches its cell's edge is cut there where it shows (the Monkey Tiki lost
// its ears) and one that crosses into a neighbour's cell shows as a stray
// fragment beside that neighbour (the Big Red's horns under the orange
// tiki). Every pixel of a cell's outermost ring must be clear, below the
// alpha that the renderers' alpha test draws at all; a board picture's
// cells may meet one another, so only the ring round the whole picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "render/ImageDecode.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIwidgetI.h"

namespace {

constexpr unsigned kDrawn = 8; // the alpha test's reference

bool decodeSheet(const std::string& name, PngImage& sheet)
{
    const std::string path = PELNORA_BINARY_DIR "/ui/gen/art/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const bool decoded = sheet.decodeFile(f);
    std::fclose(f);
    return decoded;
}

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

// Every board picture of every tile sheet, as its tile tree cuts it: the
// picture's cells, column widgets holding one box per row, each box an image
// of a sheet cell. A board picture is a card that may reach its cells' edge
// with the last half pixel of its outline, which covers the edge's pixels
// about half; a shape that crosses the edge covers them whole.
constexpr unsigned kCrossing = 192;
TEST(TikiPictures, EveryBoardPictureOfEverySheetLiesClearInsideItsCells)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    UIResourceSet& set = layout.set();
    const struct {
        int image;
        const char* file;
    } sheets[] = {{uires::img::IMG_TILES_FIREWORK, "tiles_firework"}, {uires::img::IMG_TILES_FRUIT, "tiles_fruit"},
                  {uires::img::IMG_TILES_MINIGAME, "tiles_minigame"}, {uires::img::IMG_TILES_TIKI, "tiles_tiki"},
                  {uires::img::IMG_TILES_RECIPE, "tiles_recipe"},     {uires::img::IMG_TILES_BATTERY, "tiles_battery"}};
    std::map<const QMSprite*, PngImage> decoded;
    std::map<const QMSprite*, std::string> names;
    for (const auto& s : sheets) {
        QMSprite* sprite = set.images.get(s.image);
        ASSERT_NE(sprite, nullptr) << s.file;
        ASSERT_TRUE(decodeSheet(s.file, decoded[sprite])) << s.file;
        names[sprite] = s.file;
    }
    int pictures = 0, cellsSeen = 0;
    for (int t = 0; t < set.widgetTrees.count; ++t) {
        UIwidget* root = set.widgetTrees.get(t);
        // The cells of a tile tree: root, then its columns, each holding a
        // box per row with the cell's image.
        std::vector<const UIwidgetI*> cells;
        bool tileTree = root && root->firstChild;
        for (UIwidget* column = root ? root->firstChild : nullptr; column && tileTree; column = column->nextSibling)
            for (UIwidget* box = column->firstChild; box && tileTree; box = box->nextSibling) {
                const auto* image = dynamic_cast<const UIwidgetI*>(box->firstChild);
                tileTree = image && !image->nextSibling && decoded.count(image->sprite);
                if (tileTree)
                    cells.push_back(image);
            }
        if (!tileTree || cells.empty())
            continue;
        ++pictures;
        const PngImage& sheet = decoded[cells.front()->sprite];
        SCOPED_TRACE(testing::Message() << names[cells.front()->sprite] << ", tree " << t);
        auto partner = [&](const UIrect& r, int dx, int dy) {
            for (const UIwidgetI* c : cells)
                if (c->sprite == cells.front()->sprite && c->sourceRect.x == r.x + dx * r.w &&
                    c->sourceRect.y == r.y + dy * r.h)
                    return true;
            return false;
        };
        for (const UIwidgetI* cell : cells) {
            ++cellsSeen;
            const UIrect& r = cell->sourceRect;
            const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
            const int x1 = x0 + static_cast<int>(r.w) - 1, y1 = y0 + static_cast<int>(r.h) - 1;
            ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < sheet.width && y1 < sheet.height) << "the cell lies on the sheet";
            int touching = 0;
            std::string first;
            auto check = [&](int x, int y) {
                const unsigned alpha = sheet.pixels[y * sheet.width + x] >> 24;
                if (alpha >= kCrossing && touching++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + " alpha " + std::to_string(alpha);
            };
            const bool above = partner(r, 0, -1), below = partner(r, 0, 1);
            const bool left = partner(r, -1, 0), right = partner(r, 1, 0);
            for (int x = x0; x <= x1; ++x) {
                if (!above)
                    check(x, y0);
                if (!below)
                    check(x, y1);
            }
            for (int y = y0; y <= y1; ++y) {
                if (!left)
                    check(x0, y);
                if (!right)
                    check(x1, y);
            }
            EXPECT_EQ(touching, 0) << "the cell at " << x0 << "," << y0 << ": art crosses the picture's edge, "
                                   << "the first pixel at " << first;
        }
    }
    EXPECT_GT(pictures, 30) << "the tile trees are found";
    EXPECT_GT(cellsSeen, pictures);
}

} // namespace
