#pragma once
// Layout previews: a compiled UI file loaded by the game's own reader and a
// widget tree drawn through the software device at the game size, written
// as a PNG, so a screen can be looked at without playing to it.
#include <cstdint>
#include <string>
#include <vector>

namespace uic {

class Previewer {
public:
    Previewer();
    ~Previewer();
    Previewer(const Previewer&) = delete;
    Previewer& operator=(const Previewer&) = delete;

    // Starts the device and loads the file; false with a message otherwise.
    bool open(const std::vector<uint8_t>& uiFile, std::string& error);
    int treeCount() const;
    // Draws tree `tree` alone on an 800 x 600 backdrop into pngPath.
    bool render(int tree, const std::string& pngPath, std::string& error);
    // Draws the trees together, later ones over earlier ones, as a screen shows them.
    bool render(const std::vector<int>& trees, const std::string& pngPath, std::string& error);

private:
    struct Impl;
    Impl* impl_;
};

} // namespace uic
