/*
 * Turns a text file into numbered lines of words, and single words into numbers, so that a mistake
 * can be reported at its place. The constructor reads the file once and keeps only lines that hold
 * a word; number() and integer() later convert words from them and pass a bad one to fail(), which
 * throws. ByteWriter gathers its bytes in memory and writes them in one go.
 */
#include "TextSource.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace datagen {

TextSource::TextSource(const std::string& path) : path_(path)
{
    std::ifstream in(path);
    if (!in)
        throw SourceError(path + ": cannot be read");
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        ++n;
        // A comment starts with a word that begins with '#' (so c#4 is a note).
        for (size_t k = 0; k < raw.size(); ++k)
            if (raw[k] == '#' && (k == 0 || raw[k - 1] == ' ' || raw[k - 1] == '\t')) {
                raw.erase(k);
                break;
            }
        std::istringstream words(raw);
        SourceLine line;
        line.number = n;
        for (std::string w; words >> w;)
            line.words.push_back(w);
        if (line.words.empty())
            continue;
        // Counting \r as a blank gives CRLF files the same text; a word was found, so both
        // searches succeed.
        size_t b = raw.find_first_not_of(" \t\r");
        size_t e = raw.find_last_not_of(" \t\r");
        line.text = raw.substr(b, e - b + 1);
        lines_.push_back(std::move(line));
    }
}

void TextSource::fail(const SourceLine& line, const std::string& message) const
{
    throw SourceError(path_ + ":" + std::to_string(line.number) + ": " + message);
}

double TextSource::number(const SourceLine& line, const std::string& word) const
{
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    // end stops at the first unusable character, so 1.5x is refused, and errno reports values out
    // of range.
    if (word.empty() || *end != '\0' || errno != 0)
        fail(line, "\"" + word + "\" is not a number");
    return v;
}

int TextSource::integer(const SourceLine& line, const std::string& word) const
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(word.c_str(), &end, 10);
    // The bounds matter where long has 64 bits. -2147483648 is refused too.
    if (word.empty() || *end != '\0' || errno != 0 || v < -2147483647L || v > 2147483647L)
        fail(line, "\"" + word + "\" is not a whole number");
    return static_cast<int>(v);
}

std::string TextSource::rest(const SourceLine& line)
{
    // The text is trimmed, so a word follows any blank found here.
    size_t p = line.text.find_first_of(" \t");
    if (p == std::string::npos)
        return {};
    return line.text.substr(line.text.find_first_not_of(" \t", p));
}

void ByteWriter::f32(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(bits);
}

void ByteWriter::save(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also sees a late write failure.
    out.close();
    if (!out)
        throw SourceError(path + ": cannot be written");
}

} // namespace datagen
