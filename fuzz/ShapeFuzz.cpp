// Break-up shapes (".2dg"): read, normalised as the shattered pictures'
// cut is, and drawn as the fade iris at a few stages of a fade.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "fx/ShapeSet.h"
#include "support/RecordingRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    QMByteBuffer in(bytes.empty() ? nullptr : bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    std::unique_ptr<ShapeSet> set(ShapeSet::read(in));
    if (!set)
        return 0;
    RecordingRenderer& g = fuzz::renderer();
    for (float t : {0.0f, 0.5f, 1.0f})
        set->draw(&g, t);
    set->normalise();
    set->draw(&g, 0.25f);
    g.clearCalls();
    return 0;
}
