// The UI framework's costs: reading the sample UI file, and one fixed step of
// update plus one frame of drawing for a 500-widget tree (on a renderer that
// only records the calls, so the widgets' own work is what is measured).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include <unistd.h>

#include "engine/QMByteBuffer.h"
#include "engine/QMInput.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "support/RecordingRenderer.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

namespace {

// The compiled sample: PELNORA_SAMPLE_UI, else where the build puts it.
std::vector<uint8_t> sampleUi()
{
    // The environment variable wins over the path compiled in. One that is unset or set to nothing
    // leaves the path empty, so the compiled path, where there is one, takes over.
    std::string path;
    if (const char* env = std::getenv("PELNORA_SAMPLE_UI"))
        path = env;
#ifdef PELNORA_SAMPLE_UI
    if (path.empty())
        path = PELNORA_SAMPLE_UI;
#endif
    // A file that cannot be opened gives an empty vector, which the caller reports as a missing
    // sample.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file is read once before the timing starts. Each iteration then builds, loads and destroys
// its own set, so the set's teardown counts in the time too.
void LoadSampleUi(benchmark::State& state)
{
    std::vector<uint8_t> bytes = sampleUi();
    if (bytes.empty()) {
        state.SkipWithError("no sample UI file: build the sample-ui target or set PELNORA_SAMPLE_UI");
        return;
    }
    RecordingRenderer gfx;
    for (auto _ : state) {
        UIResourceSet set;
        QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
        bool ok = set.load(in);
        benchmark::DoNotOptimize(ok);
        if (!ok) {
            state.SkipWithError("the sample UI file does not load");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(LoadSampleUi)->Unit(benchmark::kMicrosecond);

void UpdateAndDraw500(benchmark::State& state)
{
    RecordingRenderer gfx;
    QMInput input;
    input.cursorX = 400;
    input.cursorY = 300;
    // The widgets' input is a global pointer, set here to a local object; it has to be put back
    // before this function returns or it would dangle.
    QMInput* savedInput = uiInput;
    uiInput = &input;
    // Page, font and root are declared in this order because locals are destroyed in reverse: the
    // tree, handed raw pointers to both, goes first.
    std::unique_ptr<QMSprite> page(newSpriteFromPixels(64, 64, nullptr));
    std::unique_ptr<UIfont> font = FontBuilder(16).range(' ', '~', 8).build(page.get());

    // 50 panels of 9 widgets: pictures, fills, texts and outlines, some clickable.
    UIwidget root(UIrect{0, 0, 800, 600});
    root.clipRect = new UIrect{0, 0, 800, 600};
    int count = 1;
    for (int p = 0; p < 50; ++p) {
        // Ten panels a row and five rows fill the 800 x 600 root exactly: panel 23 sits at x 240,
        // y 240.
        auto* panel = new UIwidget(UIrect{static_cast<float>(p % 10) * 80, static_cast<float>(p / 10) * 120, 80, 120});
        panel->alpha = 200;
        root.addChild(panel);
        ++count;
        for (int k = 0; k < 9; ++k, ++count) {
            UIrect r{static_cast<float>(k % 3) * 25, static_cast<float>(k / 3) * 35, 24, 34};
            UIwidget* w;
            // Nine widgets over four kinds give three pictures (k = 0, 4, 8) and two each of the
            // others.
            switch (k % 4) {
            case 0: w = new UIwidgetI(r, page.get(), UIrect{0, 0, 16, 16}); break;
            case 1: w = new UIwidgetC(r, 0x80FF8040u); break;
            case 2: w = new UIwidgetT(r, font.get(), u"Score 1234"); break;
            default: w = new UIwidgetShape(r, 2, 1, 0, 0xFFFFFFFFu); break;
            }
            if (k == 4)
                w->clickId = static_cast<int16_t>(0x7000 + p);
            panel->addChild(w);
        }
    }
    for (auto _ : state) {
        uiPointerOverClickable = false;
        root.update(16);
        // Emptied each frame, so that the record holds one frame's calls and does not grow with
        // the iterations.
        gfx.clearCalls();
        root.draw(&gfx);
        benchmark::DoNotOptimize(gfx.calls.data());
    }
    state.counters["widgets"] = count;
    uiInput = savedInput;
}
BENCHMARK(UpdateAndDraw500)->Unit(benchmark::kMicrosecond);

} // namespace
