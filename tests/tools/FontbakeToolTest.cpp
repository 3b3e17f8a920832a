// fontbake: the same font twice gives the same bytes; the record reads back
// as a font whose glyph pictures lie on their pages; bad requests fail with
// a message and write nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "render/ImageDecode.h"
#include "render/QMFont.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class FontbakeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::freshDir("fontbake");
        if (!fs::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            GTEST_SKIP() << "the DejaVu fonts are not installed";
    }

    int run(const std::string& args, std::string* err = nullptr)
    {
        fs::path errFile = dir / "stderr.txt";
        std::string cmd = std::string("'") + FONTBAKE_EXE + "' " + args + " >/dev/null 2>'" + errFile.string() + "'";
        int raw = std::system(cmd.c_str());
        if (err)
            *err = testsupport::readFile(errFile);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path dir;
};

TEST_F(FontbakeTool, SameArgumentsSameBytes)
{
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const std::string args = " --name f --size 18 --chars 32-126,160-255,0x20AC";
    ASSERT_EQ(run("--out '" + (dir / "a").string() + "'" + args), 0);
    ASSERT_EQ(run("--out '" + (dir / "b").string() + "'" + args), 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir / "a")) {
        ++files;
        EXPECT_EQ(testsupport::readFile(e.path()), testsupport::readFile(dir / "b" / e.path().filename()))
            << e.path().filename();
    }
    EXPECT_GE(files, 2);
}

TEST_F(FontbakeTool, RecordReadsBackWithGlyphsOnTheirPages)
{
    // A small page size spreads the glyphs over several pages.
    ASSERT_EQ(run("--out '" + dir.string() + "' --name small --size 24 --page-size 128 --chars 32-126,0x20AC"), 0);
    std::string rec = testsupport::readFile(dir / "small.fnt");
    ASSERT_FALSE(rec.empty());
    QMByteBuffer in(rec.data(), 0, static_cast<int32_t>(rec.size()));
    UIfont font;
    font.read(in);
    EXPECT_EQ(in.remaining(), 0); // nothing after the record: the page indices are the compiler's
    EXPECT_GT(font.lineHeight, 20);
    EXPECT_LT(font.lineHeight, 40);
    ASSERT_GE(font.pageCount(), 2);

    std::vector<std::unique_ptr<PngImage>> pages;
    for (int p = 0; p < font.pageCount(); ++p) {
        std::string png = testsupport::readFile(dir / ("small-" + std::to_string(p) + ".png"));
        auto img = std::make_unique<PngImage>();
        ASSERT_TRUE(img->decodeMemory(png.data(), png.size())) << p;
        EXPECT_EQ(img->width, 128);
        EXPECT_EQ(img->height, 128);
        EXPECT_TRUE(img->flags & PngImage::kTranslucent);
        pages.push_back(std::move(img));
    }
    EXPECT_FALSE(fs::exists(dir / ("small-" + std::to_string(font.pageCount()) + ".png")));

    const UIfont::Glyph* space = font.glyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_LT(space->page, 0); // advance only
    EXPECT_GT(space->advance, 0);
    ASSERT_NE(font.glyph(0x20AC), nullptr); // the euro sign in block 0x20
    EXPECT_TRUE(font.hasBlock(0x20));
    for (unsigned u = 33; u <= 126; ++u) {
        const UIfont::Glyph* g = font.glyph(static_cast<char16_t>(u));
        ASSERT_NE(g, nullptr) << u;
        ASSERT_GE(g->page, 0) << u;
        ASSERT_LT(g->page, font.pageCount()) << u;
        EXPECT_LE(g->sourceX + g->width, 128) << u;
        EXPECT_LE(g->sourceY + g->height, 128) << u;
        EXPECT_GT(g->advance, 0) << u;
        // The picture holds coverage; the texel left of it (padding) holds none.
        const PngImage& img = *pages[static_cast<size_t>(g->page)];
        int covered = 0;
        for (int y = g->sourceY; y < g->sourceY + g->height; ++y)
            for (int x = g->sourceX; x < g->sourceX + g->width; ++x)
                covered += (img.pixels[y * 128 + x] >> 24) > 0;
        EXPECT_GT(covered, 0) << u;
        EXPECT_EQ(img.pixels[g->sourceY * 128 + g->sourceX - 1] >> 24, 0u) << u;
    }
    // Capitals hang below the top of the line by about the ascender's slack.
    const UIfont::Glyph* A = font.glyph('A');
    const UIfont::Glyph* y = font.glyph('y');
    EXPECT_GE(A->yOffset, 0);
    EXPECT_GT(y->yOffset + y->height, A->yOffset + A->height); // the descender
    EXPECT_LE(y->yOffset + y->height, font.lineHeight);
}

// An outlined font's glyph pictures grow by the rim on every side and stay
// where the plain ones are drawn; the rim is dark and opaque, the glyph's
// middle white.
TEST_F(FontbakeTool, AnOutlineIsADarkRimAroundTheWhiteGlyph)
{
    const std::string args = " --size 40 --chars 72 --page-size 128";
    fs::create_directories(dir / "plain");
    fs::create_directories(dir / "rim");
    ASSERT_EQ(run("--out '" + (dir / "plain").string() + "' --name f" + args), 0);
    ASSERT_EQ(run("--out '" + (dir / "rim").string() + "' --name f --outline 3" + args), 0);
    auto readFont = [](const fs::path& path, UIfont& font) {
        std::string rec = testsupport::readFile(path);
        QMByteBuffer in(rec.data(), 0, static_cast<int32_t>(rec.size()));
        font.read(in);
    };
    UIfont plain, rim;
    readFont(dir / "plain" / "f.fnt", plain);
    readFont(dir / "rim" / "f.fnt", rim);
    const UIfont::Glyph* p = plain.glyph('H');
    const UIfont::Glyph* r = rim.glyph('H');
    ASSERT_NE(p, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, p->width + 6);
    EXPECT_EQ(r->height, p->height + 6);
    EXPECT_EQ(r->xOffset, p->xOffset - 3);
    EXPECT_EQ(r->yOffset, p->yOffset - 3);
    EXPECT_EQ(r->advance, p->advance);

    std::string png = testsupport::readFile(dir / "rim" / "f-0.png");
    PngImage img;
    ASSERT_TRUE(img.decodeMemory(png.data(), png.size()));
    // Along the middle row of the H: the rim left of the first stem, then the stem.
    const int y = r->sourceY + r->height / 2;
    auto at = [&](int x) { return img.pixels[y * img.width + x]; };
    int x = r->sourceX;
    while (x < r->sourceX + r->width && (at(x) >> 24) < 200)
        ++x;
    ASSERT_LT(x, r->sourceX + r->width) << "no opaque texel on the row";
    EXPECT_LT(at(x) & 0xFF, 0x80u) << "the first opaque texel is the dark rim";
    int stem = x;
    while (stem < r->sourceX + r->width && (at(stem) & 0xFF) < 0xF0)
        ++stem;
    ASSERT_LT(stem, r->sourceX + r->width) << "no white stem after the rim";
    EXPECT_GE(at(stem) >> 24, 0xF0u);
    EXPECT_LE(stem - x, 4) << "the rim is about three texels wide";
}

TEST_F(FontbakeTool, BadRequestsFail)
{
    struct Case {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        // Usage errors exit 2, as with every tool; failures to do what was asked exit 1.
        {"--name x", 2, "--out and --name are required"},
        {"--out '" + dir.string() + "' --name x --size 0", 2, "--size"},
        {"--out '" + dir.string() + "' --name x --chars 0xFF10", 2, "markup"},
        {"--out '" + dir.string() + "' --name x --chars 9-3", 2, "bad character range"},
        {"--out '" + dir.string() + "' --name x --font /nonexistent.ttf", 1, "cannot read the font"},
        {"--out '" + (dir / "missing").string() + "' --name x", 1, "cannot write"},
        {"--out '" + dir.string() + "' --name x --bogus 1", 2, "unknown option"},
        {"--out '" + dir.string() + "' --name x --outline 9", 2, "--outline"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, &err), c.status) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    }
    EXPECT_FALSE(fs::exists(dir / "x.fnt"));
}

} // namespace
