// The translation import: a translation file read into a string table of
// the UI file's kind, with a line-break table so that the marks for Japanese,
// Chinese and Korean are placed; the first byte's low bit sends the input to
// the line-break table's reader instead.
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "engine/StringImporter.h"
#include "ui/UIResourceSet.h"

namespace {

constexpr int kStrings = 64;

// A few classes of each kind the breaking rules look at.
const char kLineBreaks[] = "3000;BA # ideographic space\n"
                           "3001;CL # ideographic comma\n"
                           "3002;CL # ideographic full stop\n"
                           "300C;OP # left corner bracket\n"
                           "300D;CL # right corner bracket\n"
                           "3041;CJ # small hiragana a\n"
                           "3042;ID # hiragana a\n"
                           "4E00;ID # ideograph one\n"
                           "AC00;H2 # hangul syllable\n"
                           "0020;SP # space\n"
                           "0021;EX # exclamation mark\n"
                           "0028;OP # left parenthesis\n"
                           "0029;CP # right parenthesis\n"
                           "002D;HY # hyphen-minus\n";

StringImporter& importer()
{
    static std::unique_ptr<StringImporter> instance = [] {
        const std::string path = fuzz::tempDir() + "/LineBreak.txt";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fputs(kLineBreaks, f);
            std::fclose(f);
        }
        return std::make_unique<StringImporter>(path.c_str());
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    fuzz::Input input(data, size);
    const uint8_t pick = input.byte();
    std::string bytes(reinterpret_cast<const char*>(input.rest()), input.restSize());
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f)
        return 0;
    if (pick & 1) {
        LineBreakTable table;
        table.parse(f);
    } else {
        UIResourceSet set;
        set.strings.allocate(kStrings);
        StringImporter& im = importer();
        im.clear();
        im.importFile(f, set);
    }
    std::fclose(f);
    return 0;
}
