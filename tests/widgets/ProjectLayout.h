#pragma once
// What the widget tests on the project's own layout share: the layout built
// with the tests, loaded as a resource set, and a board-effects double that
// counts hover sounds.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "puzzle/BoardFx.h"
#include "ui/UIResourceSet.h"

// The sample layout, or null when it is not built or does not load. Its
// pictures are made for the renderer current at the call.
inline std::unique_ptr<UIResourceSet> loadProjectUi()
{
    std::ifstream file(PELNORA_BINARY_DIR "/ui/ui.uie", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return nullptr;
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    auto set = std::make_unique<UIResourceSet>();
    if (!set->load(in))
        return nullptr;
    return set;
}

struct HoverCountingFx : BoardFx {
    int hover = 0;
    void sound3d(Sfx s, float, float, float, float, float) override { hover += s == Sfx::PowerupOn; }
};
