// The settings file's text form: parsed; what parses is written out and
// read back, which must give the same tree (names, types and bytes), and the
// size the writer counts for it is the size it writes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/RegistryTree.h"

namespace {

bool sameTree(const RegNode& a, const RegNode& b)
{
    if (a.name != b.name || a.values.size() != b.values.size() || a.children.size() != b.children.size())
        return false;
    auto va = a.values.begin();
    for (auto vb = b.values.begin(); vb != b.values.end(); ++va, ++vb)
        if (va->name != vb->name || va->type != vb->type || va->data != vb->data)
            return false;
    auto ca = a.children.begin();
    for (auto cb = b.children.begin(); cb != b.children.end(); ++ca, ++cb)
        if (ca->first != cb->first || !sameTree(ca->second, cb->second))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    std::vector<uint8_t> bytes(data, data + size);
    RegNode root;
    std::string error;
    if (!parseRegistryExport(bytes, root, &error))
        return 0;
    const std::string text = writeRegistryExport(root);
    if (regExportSize(root) != text.size()) {
        std::fprintf(stderr, "the counted size of the written form is not its size\n");
        std::abort();
    }
    RegNode again;
    if (!parseRegistryExport(std::vector<uint8_t>(text.begin(), text.end()), again, &error)) {
        std::fprintf(stderr, "the written form does not read back: %s\n", error.c_str());
        std::abort();
    }
    if (!sameTree(root, again)) {
        std::fprintf(stderr, "the written form reads back as another tree\n");
        std::abort();
    }
    return 0;
}
