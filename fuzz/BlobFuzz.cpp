// The blob store's value: unscrambled, checked and read into records; what
// reads is asked for, changed, written and read back.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "engine/RegBlobStore.h"

// Input that does not decode is an ordinary end, not a failure. The one failure reported here is a
// store that writes its records but cannot read them back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> value(data, data + size);
    RegBlobStore store;
    QMByteBuffer stream(value.empty() ? nullptr : value.data(), 0, static_cast<int32_t>(value.size()));
    if (!store.decode(stream))
        return 0;

    uint8_t out[32];
    const uint8_t fallback[4] = {1, 2, 3, 4};
    for (RegBlobRecord* r = store.head(); r; r = r->next)
        store.get(r->name.c_str(), out, sizeof out, fallback, sizeof fallback);
    // Set before the size is asked for, so that the size takes in this change.
    store.set("fuzz", fallback, sizeof fallback);

    const int64_t bytes = store.serializedSize();
    // Checked before the cast below, where a negative size would turn huge; the upper limit is 64
    // MiB.
    if (bytes < 0 || bytes > (int64_t{1} << 26))
        return 0;
    std::vector<uint8_t> written(static_cast<size_t>(bytes) + 64);
    QMByteBuffer sink(written.data(), 0, static_cast<int32_t>(written.size()));
    if (!store.writeRecords(sink))
        return 0;
    RegBlobStore again;
    // Bounded by the reported size, without the 64 spare bytes.
    QMByteBuffer source(written.data(), 0, static_cast<int32_t>(bytes));
    if (!again.readRecords(source)) {
        std::fprintf(stderr, "written records do not read back\n");
        std::abort();
    }
    return 0;
}
