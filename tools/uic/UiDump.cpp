/*
 * Turns an in-memory UiFile into YAML text plus one picture file per embedded image. dumpUiFile
 * walks the tables in order and sends them through a single YAML emitter, with widget calling
 * itself for nested children and command writing one event at a time. The helpers write into a map
 * the caller has already opened, so the begin and end marks must stay balanced across functions.
 * Awkward values (odd floats, text that does not survive YAML, missing images) take a spelling
 * that the source compiler reads back to the same stored value. The YAML file is written last,
 * after the pictures it names.
 */
#include "UiDump.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "ImageTools.h"
#include "TextCodec.h"
#include "ui/UIFormat.h"

namespace fs = std::filesystem;

namespace uic {

namespace {

// Indexed by the kind number, so the order must agree with the kind constants and with the same
// list in UiSource.cpp, which turns the names back into numbers. widget() indexes it directly, so
// a kind must be below kKindCount.
const char* const kKindNames[uiformat::kKindCount] = {"plain", "image",     "colour", "text",  "imagemap", "scale",
                                                      "shape", "imagemap4", "imagex", "label", "records"};

// A float as text that reads back to the same bits. Subnormal values go by
// their bits too: reading their decimal form back reports an underflow.
std::string floatText(float f)
{
    // Nine significant digits are enough to tell one float from its neighbours: 0.1f becomes
    // 0.100000001 and parses back to the same bits. Infinities and NaNs fall through to the bit
    // form, as decimal text would not keep a NaN's payload.
    if (std::isfinite(f) && std::fpclassify(f) != FP_SUBNORMAL) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
        return buf;
    }
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    char buf[32];
    // Positive infinity, for example, comes out as bits:0x7F800000. parseFloat in UiSource.cpp
    // recognises the prefix, so the two must change together.
    std::snprintf(buf, sizeof buf, "bits:0x%08X", bits);
    return buf;
}

// digits is a minimum width, padded with zeros: hex(0x1F, 4) gives 0x001F. A larger value is
// written in full and not cut. With eight digits the text takes eleven bytes including the
// terminator, which fits the buffer.
std::string hex(uint32_t v, int digits = 8)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// A missing image is -1 in signed fields and 0xFFFF in the unsigned image map slots; both become
// the same word. The compiler reads that word as -1, which cast to 16 bits gives the stored
// pattern again.
std::string imageRef(int v) { return v == -1 || v == 0xFFFF ? "none" : std::to_string(v); }

// The emitter replaces some code points (the noncharacters among them) on
// the way out, so a text goes as UTF-8 only when it reads back unchanged.
bool asUtf8(const std::u16string& units, std::string& utf8)
{
    if (!utf16ToUtf8(units, utf8))
        return false;
    // A separate emitter makes the trial, so a text that turns out unusable leaves nothing behind
    // in the real output. It uses the same double quoting as the real output, otherwise the trial
    // would prove nothing.
    YAML::Emitter probe;
    probe << YAML::DoubleQuoted << utf8;
    try {
        return YAML::Load(probe.c_str()).Scalar() == utf8;
    } catch (YAML::Exception&) {
        // A text the parser rejects counts as one that does not read back, and the caller falls
        // back to numbers.
        return false;
    }
}

// Writes one key and value into the map that is currently open. The key argument applies to the
// readable form; the fallback goes under "units", which textOf in the compiler looks for first.
void text(YAML::Emitter& y, const std::u16string& units, const char* key = "text")
{
    std::string utf8;
    if (asUtf8(units, utf8)) {
        y << YAML::Key << key << YAML::Value << YAML::DoubleQuoted << utf8;
        return;
    }
    // The raw UTF-16 units as decimal numbers, so a unit 0xFFFF appears as 65535 and needs no
    // escaping.
    y << YAML::Key << "units" << YAML::Value << YAML::Flow << YAML::BeginSeq;
    for (char16_t u : units)
        y << static_cast<int>(u);
    y << YAML::EndSeq;
}

void wobble(YAML::Emitter& y, const Widget& w)
{
    // A zero switch means no wobble, and the compiler leaves it at zero when the key is missing.
    if (!w.wobble)
        return;
    y << YAML::Key << "wobble" << YAML::Value << YAML::Flow << YAML::BeginMap;
    // The compiler takes a missing switch as 1, so just the other non-zero values are spelled out.
    // Amplitude and period are written even when zero, because their defaults in the source are 2
    // and 100.
    if (w.wobble != 1)
        y << YAML::Key << "switch" << YAML::Value << static_cast<int>(w.wobble);
    y << YAML::Key << "amplitude" << YAML::Value << static_cast<int>(w.wobbleAmp);
    y << YAML::Key << "period" << YAML::Value << static_cast<int>(w.wobblePeriod);
    y << YAML::EndMap;
}

// The bytes are stored in the order a, r, g, b: {255, 16, 32, 48} gives 0xFF102030. Widening
// before the shift keeps an alpha of 128 or more out of the sign bit of an int. colourOf in the
// compiler is the reverse.
uint32_t argbOf(const Widget& w)
{
    return uint32_t(w.argb[0]) << 24 | uint32_t(w.argb[1]) << 16 | uint32_t(w.argb[2]) << 8 | w.argb[3];
}

// Writes a widget as one map: the common fields, then those its kind uses, then the children by
// recursion. It opens and closes its own map, so it can stand as a list item or as the value of
// "root".
void widget(YAML::Emitter& y, const Widget& w)
{
    y << YAML::BeginMap;
    y << YAML::Key << "id" << YAML::Value << static_cast<int>(w.id);
    y << YAML::Key << "kind" << YAML::Value << kKindNames[w.kind()];
    y << YAML::Key << "rect" << YAML::Value << YAML::Flow << YAML::BeginSeq << w.x << w.y << w.w << w.h << YAML::EndSeq;
    // The compiler's defaults are visible and enabled, but not nohit or modal. Fields are written
    // just where the flag differs from that, so a missing line here still carries a value.
    if (!(w.kindFlags & uiformat::kFlagVisible))
        y << YAML::Key << "visible" << YAML::Value << false;
    if (!(w.kindFlags & uiformat::kFlagEnabled))
        y << YAML::Key << "enabled" << YAML::Value << false;
    if (w.kindFlags & uiformat::kFlagNoHit)
        y << YAML::Key << "nohit" << YAML::Value << true;
    if (w.kindFlags & uiformat::kFlagModal)
        y << YAML::Key << "modal" << YAML::Value << true;
    switch (w.kind()) {
    case uiformat::KindImage:
    case uiformat::KindImageEx:
        y << YAML::Key << "image" << YAML::Value << imageRef(w.image);
        // The index into the rect table goes under "source", because "rect" already holds the
        // widget's own position and size.
        y << YAML::Key << "source" << YAML::Value << w.rect;
        if (w.kind() == uiformat::KindImageEx) {
            y << YAML::Key << "flags" << YAML::Value << hex(w.imageFlags, 4);
            // A scale is written when its flag bit is set. Reading the field sets the bit again,
            // so it agrees with the flags value written above.
            if (w.imageFlags & uiformat::kImageScaleX)
                y << YAML::Key << "scaleX" << YAML::Value << floatText(w.scaleX);
            if (w.imageFlags & uiformat::kImageScaleY)
                y << YAML::Key << "scaleY" << YAML::Value << floatText(w.scaleY);
        }
        break;
    case uiformat::KindColour: y << YAML::Key << "colour" << YAML::Value << hex(argbOf(w)); break;
    case uiformat::KindText:
    case uiformat::KindLabel:
        // Positive references belong to the string table; otherwise the label carries its own
        // text. A plain text widget goes to the second branch whatever stringRef holds.
        if (w.kind() == uiformat::KindLabel && w.stringRef > 0)
            y << YAML::Key << "string" << YAML::Value << w.stringRef;
        else
            text(y, w.text);
        y << YAML::Key << "font" << YAML::Value << static_cast<int>(w.font);
        y << YAML::Key << "flags" << YAML::Value << hex(w.textFlags, 4);
        y << YAML::Key << "scale" << YAML::Value << floatText(w.scale);
        if (w.kind() == uiformat::KindLabel && (w.textFlags & uiformat::kLabelColour))
            y << YAML::Key << "colour" << YAML::Value << hex(argbOf(w));
        wobble(y, w);
        break;
    case uiformat::KindImageMap3:
    case uiformat::KindImageMap4: {
        // The order of the names is the order of the slots in maps and must match the compiler's
        // list.
        const char* states[] = {"normal", "hover", "disabled", "pressed"};
        bool four = w.kind() == uiformat::KindImageMap4;
        // Three-state maps hold two images per state and four-state maps hold two images and a
        // rect. The pressed state of the latter therefore starts at maps[9] and ends at maps[11].
        // The rect goes through imageRef too, since 0xFFFF means none there as well.
        int per = four ? 3 : 2;
        for (int s = 0; s < (four ? 4 : 3); ++s) {
            const uint16_t* m = &w.maps[s * per];
            y << YAML::Key << states[s] << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (int k = 0; k < per; ++k)
                y << imageRef(m[k]);
            y << YAML::EndSeq;
        }
        break;
    }
    case uiformat::KindShape:
        y << YAML::Key << "shape" << YAML::Value << static_cast<int>(w.shape);
        y << YAML::Key << "shapeFlags" << YAML::Value << static_cast<int>(w.shapeFlags);
        y << YAML::Key << "lineWidth" << YAML::Value << static_cast<int>(w.lineWidth);
        y << YAML::Key << "colour" << YAML::Value << hex(argbOf(w));
        break;
    case uiformat::KindRecords:
        y << YAML::Key << "records" << YAML::Value << YAML::BeginSeq;
        for (const ApRecord& r : w.records) {
            y << YAML::Flow << YAML::BeginMap << YAML::Key << "child" << YAML::Value << static_cast<int>(r.child);
            y << YAML::Key << "values" << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (uint16_t v : r.values)
                y << static_cast<int>(v);
            y << YAML::EndSeq << YAML::EndMap;
        }
        y << YAML::EndSeq;
        break;
    default: break;
    }
    // A negative stored child count cannot be derived from an empty child list, so it is kept as a
    // field of its own.
    if (w.emptyCount)
        y << YAML::Key << "emptyCount" << YAML::Value << w.emptyCount;
    if (!w.children.empty()) {
        y << YAML::Key << "children" << YAML::Value << YAML::BeginSeq;
        for (const Widget& c : w.children)
            widget(y, c);
        y << YAML::EndSeq;
    }
    y << YAML::EndMap;
}

// A command becomes a map with a single key, the operation, because compileCommand refuses a map
// of another size.
void command(YAML::Emitter& y, const Command& c)
{
    y << YAML::Flow << YAML::BeginMap;
    // The second value arrives as text, so the word none, a hex colour and a plain number can
    // share this path.
    auto pair = [&](const char* op, int a, const std::string& b) {
        y << YAML::Key << op << YAML::Value << YAML::Flow << YAML::BeginSeq << a << b << YAML::EndSeq;
    };
    switch (c.code) {
    case uiformat::EvImage: pair("image", c.widget, imageRef(c.value)); break;
    case uiformat::EvImageRect: pair("rect", c.widget, std::to_string(c.value)); break;
    case uiformat::EvColour:
        // Three bytes without alpha: {255, 128, 0} gives 0xFF8000, padded to six digits.
        pair("colour", c.widget, hex(uint32_t(c.bytes[0]) << 16 | uint32_t(c.bytes[1]) << 8 | c.bytes[2], 6));
        break;
    case uiformat::EvText: {
        std::string utf8;
        // The second item is either a string or a nested list of units. The compiler tells them
        // apart by testing for a sequence.
        y << YAML::Key << "text" << YAML::Value << YAML::Flow << YAML::BeginSeq << c.widget;
        if (asUtf8(c.text, utf8)) {
            y << YAML::DoubleQuoted << utf8;
        } else {
            y << YAML::Flow << YAML::BeginSeq;
            for (char16_t u : c.text)
                y << static_cast<int>(u);
            y << YAML::EndSeq;
        }
        y << YAML::EndSeq;
        break;
    }
    case uiformat::EvClick: pair("click", c.widget, std::to_string(c.value)); break;
    case uiformat::EvClickPersistent: pair("clickKeep", c.widget, std::to_string(c.value)); break;
    case uiformat::EvEnable: pair("enable", c.widget, std::to_string(c.bytes[0])); break;
    case uiformat::EvClickClear: y << YAML::Key << "clickClear" << YAML::Value << c.widget; break;
    // This command and the next have no target widget: the widget field carries the user value
    // here and the event list index for run.
    case uiformat::EvUser: y << YAML::Key << "user" << YAML::Value << c.widget; break;
    case uiformat::EvSystem: y << YAML::Key << "run" << YAML::Value << c.widget; break;
    case uiformat::EvSequence: pair("sequence", c.widget, std::to_string(c.bytes[0])); break;
    default: break;
    }
    y << YAML::EndMap;
}

// Opens the entry's map and leaves it open, so the caller must emit EndMap. The index is explicit
// because the compiler places entries by it and not by their position in the list.
void entryStart(YAML::Emitter& y, size_t index)
{
    y << YAML::BeginMap << YAML::Key << "index" << YAML::Value << static_cast<int>(index);
}

} // namespace

void dumpUiFile(const UiFile& f, const fs::path& outDir)
{
    // Also creates outDir itself. It has to come first, as opening an output stream does not
    // create directories.
    fs::create_directories(outDir / "images");
    YAML::Emitter y;
    y << YAML::Comment("Dumped by uic; compiling this file gives the dumped bytes again.");
    y << YAML::BeginMap;

    y << YAML::Key << "strings" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.strings.size(); ++i) {
        // The flow setting applies to the next collection alone, so it is repeated for each entry
        // that should stay on one line.
        y << YAML::Flow;
        entryStart(y, i);
        text(y, f.strings[i].units);
        y << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "images" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.images.size(); ++i) {
        const ImageEntry& img = f.images[i];
        y << YAML::Flow;
        entryStart(y, i);
        if (img.ref < 0) {
            char name[32];
            // Padding to five digits keeps the files in index order when sorted by name: a PNG at
            // index 7 becomes 00007.png.
            std::snprintf(name, sizeof name, "%05zu.%s", i, imageExtension(img.bytes).c_str());
            fs::path rel = fs::path("images") / name;
            std::ofstream out(outDir / rel, std::ios::binary);
            out.write(reinterpret_cast<const char*>(img.bytes.data()), static_cast<std::streamsize>(img.bytes.size()));
            if (!out)
                throw std::runtime_error("cannot write " + (outDir / rel).string());
            // Forward slashes on every platform, and relative to ui.yaml, since the compiler
            // resolves the path against the source file's directory.
            y << YAML::Key << "file" << YAML::Value << rel.generic_string();
            // Embedded pictures compile to -1 by default, so another negative marker has to be
            // written to survive.
            if (img.ref != -1)
                y << YAML::Key << "ref" << YAML::Value << img.ref;
        } else {
            y << YAML::Key << "recolour" << YAML::Value << img.ref;
            y << YAML::Key << "matrix" << YAML::Value << YAML::Flow << YAML::BeginSeq;
            for (float m : img.matrix)
                y << floatText(m);
            y << YAML::EndSeq;
        }
        y << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "rects" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.rects.size(); ++i) {
        const RectEntry& r = f.rects[i];
        y << YAML::Flow;
        entryStart(y, i);
        y << YAML::Key << "rect" << YAML::Value << YAML::Flow << YAML::BeginSeq << r.x << r.y << r.w << r.h
          << YAML::EndSeq << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "fonts" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.fonts.size(); ++i) {
        const FontEntry& font = f.fonts[i];
        entryStart(y, i);
        y << YAML::Key << "lineHeight" << YAML::Value << font.lineHeight;
        y << YAML::Key << "pages" << YAML::Value << YAML::Flow << YAML::BeginSeq;
        for (int16_t p : font.pageImages)
            y << imageRef(p);
        y << YAML::EndSeq;
        y << YAML::Key << "blocks" << YAML::Value << YAML::BeginSeq;
        for (const GlyphBlock& b : font.blocks) {
            y << YAML::BeginMap << YAML::Key << "hi" << YAML::Value << static_cast<int>(b.hi);
            y << YAML::Key << "glyphs" << YAML::Value << YAML::BeginSeq;
            // The nine values must keep this order, which compileFonts reads by position. The
            // casts matter: the fields are 8 bits wide and would otherwise go out as characters.
            for (const Glyph& g : b.glyphs)
                y << YAML::Flow << YAML::BeginSeq << int(g.lo) << int(g.page) << int(g.advance) << int(g.xOff)
                  << int(g.yOff) << int(g.srcX) << int(g.srcY) << int(g.w) << int(g.h) << YAML::EndSeq;
            y << YAML::EndSeq << YAML::EndMap;
        }
        y << YAML::EndSeq << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "trees" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.trees.size(); ++i) {
        entryStart(y, i);
        y << YAML::Key << "root" << YAML::Value;
        widget(y, f.trees[i].root);
        y << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "sequences" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.sequences.size(); ++i) {
        entryStart(y, i);
        y << YAML::Key << "tracks" << YAML::Value << YAML::BeginSeq;
        for (const Track& t : f.sequences[i].tracks) {
            y << YAML::BeginMap << YAML::Key << "widget" << YAML::Value << t.widget;
            y << YAML::Key << "anchor" << YAML::Value << static_cast<int>(t.anchor);
            if (t.emptyCount)
                y << YAML::Key << "emptyCount" << YAML::Value << t.emptyCount;
            y << YAML::Key << "keys" << YAML::Value << YAML::BeginSeq;
            for (const Key& k : t.keys) {
                y << YAML::Flow << YAML::BeginMap;
                y << YAML::Key << "time" << YAML::Value << k.time;
                if (k.eventList != -1)
                    y << YAML::Key << "event" << YAML::Value << k.eventList;
                y << YAML::Key << "x" << YAML::Value << k.x << YAML::Key << "y" << YAML::Value << k.y;
                y << YAML::Key << "easing" << YAML::Value << static_cast<int>(k.easing);
                // The mask keeps the six low bits, the range the compiler accepts here. The alpha
                // and scale bits are set again when it sees those two fields.
                y << YAML::Key << "flags" << YAML::Value << static_cast<int>(k.flags & 0x3F);
                if (k.flags & uiformat::kKeyAlpha)
                    y << YAML::Key << "alpha" << YAML::Value << static_cast<int>(k.alpha);
                if (k.flags & uiformat::kKeyScale)
                    y << YAML::Key << "scale" << YAML::Value << floatText(k.scale);
                y << YAML::EndMap;
            }
            y << YAML::EndSeq << YAML::EndMap;
        }
        y << YAML::EndSeq << YAML::EndMap;
    }
    y << YAML::EndSeq;

    y << YAML::Key << "events" << YAML::Value << YAML::BeginSeq;
    for (size_t i = 0; i < f.eventLists.size(); ++i) {
        const EventListEntry& e = f.eventLists[i];
        entryStart(y, i);
        if (e.emptyCount)
            y << YAML::Key << "emptyCount" << YAML::Value << e.emptyCount;
        y << YAML::Key << "commands" << YAML::Value << YAML::BeginSeq;
        for (const Command& c : e.commands)
            command(y, c);
        y << YAML::EndSeq << YAML::EndMap;
    }
    y << YAML::EndSeq;
    y << YAML::EndMap;

    // Binary mode keeps line ends as single newlines, so the dump is the same on each platform.
    std::ofstream out(outDir / "ui.yaml", std::ios::binary);
    out << y.c_str() << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + (outDir / "ui.yaml").string());
}

} // namespace uic
