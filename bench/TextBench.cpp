// Text: a 40-line help page laid out and drawn every frame, as the help
// window does. The font is baked in memory (printable ASCII on one page);
// the page mixes markup colours, bold words and wrapped paragraphs.
//
// BM_HelpPageLayout measures the layout alone; BM_HelpPageDraw lays out and
// draws on the Direct3D renderer over the software device (one quad per
// glyph, as the game draws text).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchDevice.h"
#include "BenchReport.h"
#include "engine/QMByteBuffer.h"
#include "render/ImageDecode.h"
#include "render/QMFont.h"
#include "render/QMGraphicsDX.h"
#include "render/QMSprite.h"

namespace {

// A font record for ASCII 32..126: glyphs 7 to 12 pixels wide, 18 high, on
// a 256 x 128 page laid out in rows.
std::vector<std::uint8_t> asciiRecord()
{
    std::vector<std::uint8_t> r = {22, 0, 1, 1, 0, 95};
    int x = 0, y = 0;
    for (int c = 32; c <= 126; ++c) {
        int w = 7 + (c * 7) % 6;
        if (x + w > 255) {
            x = 0;
            y += 20;
        }
        bool space = c == 32;
        for (int v : {c, space ? 0xFF : 0, w + 1, 0, 3, x, y, space ? 0 : w, space ? 0 : 18})
            r.push_back(static_cast<std::uint8_t>(v));
        x += w + 1;
    }
    return r;
}

std::u16string helpPage()
{
    const char16_t* words[] = {u"Lift",  u"the",      u"tiles", u"and", u"drop",     u"them",    u"on",   u"columns",
                               u"whose", u"pictures", u"join;", u"a",   u"finished", u"picture", u"pops."};
    std::u16string page;
    for (int line = 0; line < 40; ++line) {
        if (line % 8 == 0)
            page += u"\uFF0C"; // a bold heading
        if (line % 5 == 2)
            page += u"\uFF10\uF8F4";
        for (int w = 0; w < 9; ++w) {
            page += words[(line * 3 + w) % 15];
            page += u' ';
        }
        if (line % 8 == 0)
            page += u"\uFF08";
        if (line % 5 == 2)
            page += u"\uFF10\uFFFF";
        page += u'\n';
    }
    return page;
}

void BM_HelpPageLayout(benchmark::State& state)
{
    UIfont font;
    std::vector<std::uint8_t> rec = asciiRecord();
    QMByteBuffer in(rec.data(), 0, static_cast<int32_t>(rec.size()));
    font.read(in);
    const std::u16string page = helpPage();
    for (auto _ : state) {
        font.layoutLines(page.c_str(), 1.0f, 560.0f);
        benchmark::DoNotOptimize(UIfont::lineCount());
    }
    state.counters["lines"] = UIfont::lineCount();
}
BENCHMARK(BM_HelpPageLayout)->Unit(benchmark::kMicrosecond);

void BM_HelpPageDraw(benchmark::State& state)
{
    // Headless, as the other benchmarks run: no window to present to, and
    // display modes given rather than asked of a display.
    benchdev::headlessSoftSeams();
    auto g = std::make_unique<QMGraphicsDX>(800, 600);
    if (!g->initApi() || !g->createDevice()) {
        state.SkipWithError("the software device did not start");
        return;
    }
    PngImage image;
    image.width = 256;
    image.height = 128;
    image.flags = PngImage::kTranslucent;
    image.pixels = new std::uint32_t[256 * 128];
    for (int i = 0; i < 256 * 128; ++i)
        image.pixels[i] = (i % 3) ? 0xFFFFFFFFu : 0x80FFFFFFu;
    QMSprite* pageSprite = newSprite();
    pageSprite->adoptPngImage(image);
    UIfont font;
    std::vector<std::uint8_t> rec = asciiRecord();
    QMByteBuffer in(rec.data(), 0, static_cast<int32_t>(rec.size()));
    font.read(in);
    font.setPage(0, pageSprite);
    const std::u16string page = helpPage();
    std::int64_t glyphs = 0;
    const WallRate wall;
    for (auto _ : state) {
        g->endFrame();
        g->beginFrame(nullptr, 0, 0);
        g->reset(800, 600);
        g->resetView();
        g->clear(0xFF000000u, 3);
        font.drawBoxMarkup(g.get(), page.c_str(), -1, 0xFFFFFFFFu, UITEXT_WRAP, 20, 10, 560, 580, 0.6f);
        g->endPass();
    }
    for (const char16_t* p = page.c_str(); *p; ++p)
        glyphs += *p > 32 && *p < 127;
    state.counters["glyphs_per_frame"] = static_cast<double>(glyphs);
    state.counters["fps"] = wall.perSecond(static_cast<double>(state.iterations()));
    delete pageSprite;
    g.reset();
    softSeams().clear();
}
BENCHMARK(BM_HelpPageDraw)->Unit(benchmark::kMillisecond);

} // namespace
