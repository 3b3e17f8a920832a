// Firework shapes (".pt"): read, then every point used as a burst uses it,
// as a velocity added to a fragment that then flies a few steps.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "fx/Fireworks.h"
#include "render/UIrect.h"
#include "support/RecordingRenderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    QMByteBuffer in(bytes.empty() ? nullptr : bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    std::unique_ptr<FireworkShape> shape(loadFireworkShape(in));
    if (!shape)
        return 0;
    PMgr_Expl2D pool(512);
    for (int i = 0; i < shape->count; ++i)
        pool.push(nullptr, UIrect{0, 0, 4, 4}, 400, 300, 256 * shape->points[i][0], 256 * shape->points[i][1] - 64,
                  0xFFFFFFFFu, 0, 2, 1.0f, 0.02f);
    RecordingRenderer& g = fuzz::renderer();
    for (int step = 0; step < 4; ++step) {
        pool.update(0.016f);
        pool.draw(&g);
        pool.drawReflected(&g, 400, 600);
        pool.drawReflectedSparkles(&g, 400, 600);
        pool.drawReflectedRects(&g, 400, 0.5f);
    }
    g.clearCalls();
    return 0;
}
