// The font record a UI file carries: read, then used the ways the widgets
// use a font (widths, fitting, line layout, plain, scaled, boxed, wavy and
// markup drawing) on the text that follows the record in the input.
#include <vector>

#include "FuzzSupport.h"
#include "engine/Exception.h"
#include "engine/QMByteBuffer.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "render/UIrect.h"
#include "support/RecordingRenderer.h"

namespace {
constexpr size_t kMaxText = 512;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    QMByteBuffer in(bytes.empty() ? nullptr : bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    UIfont font;
    try {
        font.read(in);
    } catch (IOException* e) {
        deleteException(e);
        return 0;
    }
    QMSprite* page = newSpriteFromPixels(256, 256, nullptr);
    for (int p = 0; p < font.pageCount(); ++p)
        font.setPage(p, page);
    font.setAlias(1, &font, 2.0f);

    std::vector<char16_t> text;
    while (in.remaining() >= 2 && text.size() < kMaxText)
        text.push_back(static_cast<char16_t>(in.readU16()));
    text.push_back(0);
    const char16_t* t = text.data();

    RecordingRenderer& g = fuzz::renderer();
    font.width(t);
    font.widthScaled(t, 1.5f);
    font.widthOfFirst(t, 3);
    font.charsFitting(t, 120.0f, 1.0f);
    font.layoutLines(t, 1.0f, 200.0f);
    font.fitScale(t, 1.0f, UIrect{0, 0, 120, 40});
    font.drawPlain(&g, t, 10, 10);
    font.drawScaled(&g, 0xFFFFFFFFu, t, 10, 10, 0.5f);
    font.drawWavy(&g, 0xFFFFFFFFu, t, 10, 10, 3.0f, 1.0f);
    font.drawBox(&g, 0xFFFFFFFFu, t, 0x0F, 0, 0, 200, 100, 1.0f);
    font.drawBoxMarkup(&g, t, -1, 0xFFFFFFFFu, 0x05, 0, 0, 200, 100, 1.0f);
    font.drawBoxWavy(&g, t, 0xFFFFFFFFu, 0x0A, 0, 0, 200, 100, 1.0f, 2.0f);
    g.clearCalls();
    delete page;
    return 0;
}
