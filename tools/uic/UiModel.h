#pragma once
// In-memory form of a UI resource file, one field per stored value, so that
// writing it gives the file back byte for byte. Both the source compiler and
// the binary parser fill it; the writer and the dumper read it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace uic {

// Where an entry came from, for messages: "file: table index 'NAME'".
struct Origin {
    std::string file;
    std::string name;
};

struct StringEntry {
    std::u16string units;
    Origin origin;
};

struct ImageEntry {
    int16_t ref = -1;           // < 0: embedded bytes; >= 0: recoloured copy of #ref
    std::vector<uint8_t> bytes; // the embedded file, tag included
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Origin origin;
};

struct RectEntry {
    int16_t x = 0, y = 0, w = 0, h = 0;
    Origin origin;
};

struct Glyph {
    uint8_t lo = 0;
    int8_t page = -1;
    uint8_t advance = 0;
    int8_t xOff = 0, yOff = 0;
    uint8_t srcX = 0, srcY = 0, w = 0, h = 0;
};

struct GlyphBlock {
    uint8_t hi = 0;
    std::vector<Glyph> glyphs; // 1..256
};

struct FontEntry {
    int16_t lineHeight = 0;
    std::vector<GlyphBlock> blocks;  // 1..256
    std::vector<int16_t> pageImages; // one image index per page, at most 255
    Origin origin;
};

struct ApRecord {
    uint16_t child = 0;
    uint16_t values[8] = {};
};

struct Widget {
    uint16_t id = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;
    uint8_t kindFlags = 0; // kind in the low nibble, visibility bits above
    // Kinds 1 and 8.
    int16_t image = -1, rect = -1;
    uint16_t imageFlags = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    // Kinds 2 and 6 (and the kind-9 colour): a, r, g, b.
    uint8_t argb[4] = {255, 255, 255, 255};
    // Kind 6.
    uint8_t shape = 0, shapeFlags = 0, lineWidth = 1;
    // Kinds 3 and 9. stringRef > 0 takes the text from string #stringRef
    // (kind 9 only); otherwise the units are stored inline.
    int stringRef = 0;
    std::u16string text;
    uint16_t font = 0, textFlags = 0;
    float scale = 1.0f;
    uint8_t wobble = 0, wobbleAmp = 0;
    uint16_t wobblePeriod = 0;
    // Kinds 4 (first six) and 7 (all twelve).
    uint16_t maps[12] = {};
    // Kind 10.
    std::vector<ApRecord> records;
    // Negative stored child count (0 when the count is simply the children).
    int16_t emptyCount = 0;
    std::vector<Widget> children;
    // Source-only information.
    std::string name;
    std::string file;

    int kind() const { return kindFlags & 0x0F; }
};

struct TreeEntry {
    Widget root;
    Origin origin;
};

struct Key {
    int16_t time = 0, eventList = -1, x = 0, y = 0;
    uint8_t easing = 1, flags = 1; // flags as stored: alpha/scale bits included
    uint8_t alpha = 255;
    float scale = 1.0f;
};

struct Track {
    int16_t widget = 0;
    uint8_t anchor = 0;
    int16_t emptyCount = 0; // negative stored key count when there are no keys
    std::vector<Key> keys;
};

struct SequenceEntry {
    std::vector<Track> tracks;
    Origin origin;
};

struct Command {
    uint16_t code = 0;
    int16_t widget = 0;    // widget commands; value of user/system; sequence index
    int16_t value = 0;     // image, rect, click id
    uint8_t bytes[3] = {}; // colour r, g, b; enable; delayed
    std::u16string text;   // code 4
};

struct EventListEntry {
    int16_t emptyCount = 0;
    std::vector<Command> commands;
    Origin origin;
};

struct UiFile {
    std::vector<StringEntry> strings;
    std::vector<ImageEntry> images;
    std::vector<RectEntry> rects;
    std::vector<FontEntry> fonts;
    std::vector<TreeEntry> trees;
    std::vector<SequenceEntry> sequences;
    std::vector<EventListEntry> eventLists;
};

// Names given in the source, per table, for the generated header.
struct NameTable {
    // table key ("str", "img", "rect", "font", "tree", "seq", "evl", "wid") -> name -> number
    std::map<std::string, std::map<std::string, int>> tables;
};

} // namespace uic
