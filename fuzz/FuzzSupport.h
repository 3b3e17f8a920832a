#pragma once
// What every harness shares: a quiet, headless process (message boxes are
// swallowed), a temporary folder of its own for readers that take paths,
// and a recording renderer as the current one, so sprites can be made
// without a device.
#include <cstddef>
#include <cstdint>
#include <string>

class RecordingRenderer;

namespace fuzz {

// Once per process; later calls do nothing.
void setUp();
// The process's own temporary folder (removed at exit).
const std::string& tempDir();
// Writes the bytes to tempDir()/name and answers the path.
std::string writeTemp(const std::string& name, const uint8_t* data, size_t size);
// Removes everything inside the temporary folder.
void clearTemp();
// The current renderer; its recorded calls are dropped by resetRenderer().
RecordingRenderer& renderer();
void resetRenderer();

// Reads small numbers off the front of an input, then hands out the rest.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, or 0 once the input is used up.
    uint8_t byte();
    const uint8_t* rest() const { return data_ + used_; }
    size_t restSize() const { return size_ - used_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

} // namespace fuzz

// The libFuzzer entry point every harness defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
