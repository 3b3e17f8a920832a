#pragma once
// A small data pack written by the tests themselves: the project's UI file,
// tiny pictures, sounds a few frames long, short Ogg tunes and empty shapes.
// Each file can be left out, damaged or (the UI file) edited.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "UiModel.h"

struct TinyPack {
    // Pack paths ("sfx\\ting.wav") that are not written.
    std::set<std::string> missing;
    // Pack paths whose bytes are replaced (a damaged file).
    std::map<std::string, std::vector<uint8_t>> replaced;
    // Edits the UI file before it is written.
    std::function<void(uic::UiFile&)> editUi;

    // The layout every pack starts from: the project's own.
    static uic::UiFile baseUi();
    // Every file of the pack, by pack path.
    std::map<std::string, std::vector<uint8_t>> files() const;
    // Writes data.qmp into dir; answers its path.
    std::filesystem::path write(const std::filesystem::path& dir) const;
};

// A waypoint graph of unlinked nodes.
std::vector<uint8_t> splineFile(const std::vector<std::pair<int, int>>& nodes);

// A 2 x 2 picture, PNG-encoded.
std::vector<uint8_t> tinyPicture(uint32_t rgba = 0xFF2040C0u);
