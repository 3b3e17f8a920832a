#pragma once
// Line-oriented text sources of the data tools: a word starting with '#'
// starts a comment, words
// are separated by blanks, and a mistake is reported as "file:line: message".
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace datagen {

struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SourceLine {
    int number = 0;
    std::string text; // without the comment, trimmed
    std::vector<std::string> words;
};

class TextSource {
public:
    // Reads the whole file; throws SourceError when it cannot be read.
    explicit TextSource(const std::string& path);

    const std::vector<SourceLine>& lines() const { return lines_; }
    const std::string& path() const { return path_; }

    [[noreturn]] void fail(const SourceLine& line, const std::string& message) const;
    double number(const SourceLine& line, const std::string& word) const;
    int integer(const SourceLine& line, const std::string& word) const;
    // The text after the first word (a section's name may hold blanks).
    static std::string rest(const SourceLine& line);

private:
    std::string path_;
    std::vector<SourceLine> lines_;
};

// A small generator of our own for the jitter of generated shapes: the same
// seed gives the same shapes on every machine.
class Jitter {
public:
    explicit Jitter(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    // Uniform in [0, 1).
    double next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) / 16777216.0;
    }

private:
    uint32_t state_;
};

// Little-endian writers for the binary files.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void s32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f32(float v);
    void be16(unsigned v)
    {
        u8((v >> 8) & 0xFF);
        u8(v & 0xFF);
    }
    void be32(uint32_t v)
    {
        be16(v >> 16);
        be16(v & 0xFFFF);
    }
    void save(const std::string& path) const; // throws SourceError
};

} // namespace datagen
