// The settings store over a file in a temporary home: the input is the
// store's file; the store reads it (moving a damaged one aside), is asked
// about keys and values, changes some and writes the file back, whose size
// must be the one it counted.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "platform/RegistryStore.h"

namespace {

void walk(RegistryStore& store, RegHandle key, int depth)
{
    RegKeyInfo info;
    if (store.queryKeyInfo(key, &info) != RegStatus::Ok)
        return;
    char value[64];
    std::size_t size = sizeof value;
    RegType type;
    store.queryValue(key, "", &type, value, &size);
    for (std::uint32_t i = 0; i < info.subkeyCount && i < 8 && depth < 8; ++i) {
        std::string name;
        if (store.enumSubkey(key, i, &name) != RegStatus::Ok)
            break;
        RegHandle child = nullptr;
        if (store.openKey(key, name, false, &child) == RegStatus::Ok) {
            walk(store, child, depth + 1);
            store.closeKey(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    fuzz::clearTemp();
    fuzz::writeTemp("registry.reg", data, size);
    {
        RegistryStore store(fuzz::tempDir());
        RegHandle key = nullptr;
        if (store.openKey(nullptr, "Software\\Vantrel\\Pelnora 2", true, &key) == RegStatus::Ok) {
            walk(store, key, 0);
            const std::uint32_t one = 1;
            store.setValue(key, "Fuzz", RegType::Dword, &one, sizeof one);
            store.deleteValue(key, "Fuzz");
            // The size the store counts for its file is the size it writes.
            const std::size_t counted = store.fileSize();
            if (store.flush() == RegStatus::Ok) {
                std::error_code ec;
                const auto written = std::filesystem::file_size(fuzz::tempDir() + "/registry.reg", ec);
                if (!ec && written != counted) {
                    std::fprintf(stderr, "the store wrote %zu bytes, counted %zu\n", static_cast<std::size_t>(written),
                                 counted);
                    std::abort();
                }
            }
            store.closeKey(key);
        }
        RegHandle top = nullptr;
        if (store.openKey(nullptr, "", false, &top) == RegStatus::Ok) {
            walk(store, top, 0);
            store.closeKey(top);
        }
    }
    fuzz::clearTemp();
    return 0;
}
