// Waypoint graphs (".spl"): read, then walked by a few trackers for a
// while, as the gulls of the front screen walk theirs.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "fx/Spline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    QMByteBuffer in(bytes.empty() ? nullptr : bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    std::unique_ptr<SplineGraph> graph(loadSplineGraph(in));
    if (!graph)
        return 0;
    for (int t = 0; t < 3; ++t) {
        SplineTracker tracker(graph.get(), 200 + 100 * t);
        tracker.start();
        for (int step = 0; step < 200 && tracker.state != SplineTracker::Idle; ++step) {
            tracker.update(16 * (t + 1), step > 150);
            int x, y;
            tracker.position(x, y);
        }
    }
    return 0;
}
