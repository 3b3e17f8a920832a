#pragma once
// The project's own layout as the tests see it: the sample UI file built
// with them (build/<dir>/ui/ui.uie), as bytes or loaded as a resource set.
// Every test that needs the real layout reads it here.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/QMByteBuffer.h"
#include "support/RecordingRenderer.h"
#include "ui/UIResourceSet.h"

// The file's bytes; empty when the layout is not built.
inline std::vector<uint8_t> projectUiBytes()
{
    std::ifstream file(PELNORA_BINARY_DIR "/ui/ui.uie", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The layout loaded into `set`; false when it is not built or does not load.
// Its pictures are made for the renderer current at the call.
inline bool loadProjectUi(UIResourceSet& set)
{
    std::vector<uint8_t> bytes = projectUiBytes();
    if (bytes.empty())
        return false;
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    return set.load(in);
}

// The same in a set of its own, or null.
inline std::unique_ptr<UIResourceSet> loadProjectUi()
{
    auto set = std::make_unique<UIResourceSet>();
    if (!loadProjectUi(*set))
        return nullptr;
    return set;
}

// The project's layout in force as uiResources for a scope, its pictures made
// under a recording renderer; the set before it comes back at the scope's end.
// `loaded()` is false when the layout is not built.
class ProjectLayoutInForce {
public:
    ProjectLayoutInForce() : saved_(uiResources)
    {
        RecordingRenderer loading; // the layout's pictures are made for the current renderer
        set_ = loadProjectUi();
        if (set_)
            uiResources = set_.get();
    }
    ~ProjectLayoutInForce() { uiResources = saved_; }
    ProjectLayoutInForce(const ProjectLayoutInForce&) = delete;
    ProjectLayoutInForce& operator=(const ProjectLayoutInForce&) = delete;
    bool loaded() const { return set_ != nullptr; }
    UIResourceSet& set() { return *set_; }

private:
    UIResourceSet* saved_;
    std::unique_ptr<UIResourceSet> set_;
};
