/*
 * Converts a UiFile to and from the little-endian bytes of a compiled UI file. Writing and parsing
 * walk the same seven tables in the same order: strings, images, rects, fonts, trees, sequences,
 * event lists, each led by a 16-bit count. The writer appends to one buffer without checking
 * values, while the parser moves a cursor over the caller's bytes and throws ParseError at the
 * first thing it cannot accept. Fields carry no tags, so a field's meaning comes only from its
 * position and from flags read before it; a layout change has to be made on both sides alike.
 */
#include "UiBinary.h"

#include "ui/UIFormat.h"

#include <cstring>

namespace uic {

namespace {

// Appends fields to out in call order. Values are cut to the field's width without a check, so
// ranges must hold before they get here: s16(40000) would store -25536.
class Writer {
public:
    std::vector<uint8_t> out;

    void u8(unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
    void u16(unsigned v)
    {
        // Low byte first: 0x1234 is stored as 34 12.
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void s16(int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    void u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f32(float f)
    {
        uint32_t bits;
        // Copies the bit pattern, so a float read from a file is written back with the same four
        // bytes.
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void units(const std::u16string& s)
    {
        for (char16_t c : s)
            u16(c);
    }
    void bytes(const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }

    // Writes a widget and everything below it, parent before children: the common header, the part
    // that depends on the kind, the child count, then each child in the same form. Parser::widget
    // reads exactly this order.
    void widget(const Widget& w)
    {
        u16(w.id);
        s16(w.x);
        s16(w.y);
        s16(w.w);
        s16(w.h);
        // The whole byte is stored, flags included, and the reader picks its layout from it, so it
        // must come before the kind's own fields.
        u8(w.kindFlags);
        switch (w.kind()) {
        case uiformat::KindImage:
            s16(w.image);
            s16(w.rect);
            break;
        case uiformat::KindColour:
            for (uint8_t b : w.argb)
                u8(b);
            break;
        case uiformat::KindText:
            s16(static_cast<int>(w.text.size()));
            units(w.text);
            u16(w.font);
            u16(w.textFlags);
            f32(w.scale);
            wobble(w);
            break;
        case uiformat::KindImageMap3:
            // This kind stores just six entries of maps; KindImageMap4 below stores the whole
            // array.
            for (int i = 0; i < 6; ++i)
                u16(w.maps[i]);
            break;
        case uiformat::KindShape:
            u8(w.shape);
            u8(w.shapeFlags);
            u8(w.lineWidth);
            for (uint8_t b : w.argb)
                u8(b);
            break;
        case uiformat::KindImageMap4:
            for (uint16_t m : w.maps)
                u16(m);
            break;
        case uiformat::KindImageEx:
            s16(w.image);
            s16(w.rect);
            u16(w.imageFlags);
            // The scales take space only when their bits are set, so imageFlags has to be written
            // first. With just the Y bit set, one float follows and it is scaleY.
            if (w.imageFlags & uiformat::kImageScaleX)
                f32(w.scaleX);
            if (w.imageFlags & uiformat::kImageScaleY)
                f32(w.scaleY);
            break;
        case uiformat::KindLabel:
            // One signed field serves two purposes: a negative value refers to a string, zero or
            // more is the length of inline text. Reference 5 is stored as -5, while a three-letter
            // text is stored as 3 and its units.
            if (w.stringRef > 0) {
                s16(-w.stringRef);
            } else {
                s16(static_cast<int>(w.text.size()));
                units(w.text);
            }
            u16(w.font);
            u16(w.textFlags);
            f32(w.scale);
            // The colour sits between the scale and the wobble, and only when the flag asks for
            // it.
            if (w.textFlags & uiformat::kLabelColour)
                for (uint8_t b : w.argb)
                    u8(b);
            wobble(w);
            break;
        case uiformat::KindRecords:
            s16(static_cast<int>(w.records.size()));
            for (const ApRecord& r : w.records) {
                u16(r.child);
                for (uint16_t v : r.values)
                    u16(v);
            }
            break;
        default: break;
        }
        // A childless widget writes emptyCount instead of plain zero, because a file may mark an
        // empty list with a negative count and the parser keeps that number.
        s16(w.children.empty() ? w.emptyCount : static_cast<int>(w.children.size()));
        for (const Widget& c : w.children)
            widget(c);
    }

    void wobble(const Widget& w)
    {
        // A zero here ends the group; the amplitude and period follow only a nonzero value.
        u8(w.wobble);
        if (w.wobble) {
            u8(w.wobbleAmp);
            u16(w.wobblePeriod);
        }
    }
};

// A cursor over the caller's bytes. It keeps a reference, not a copy, so the vector must outlive
// the parser. pos never passes the end, because every advance comes after a length check.
class Parser {
public:
    explicit Parser(const std::vector<uint8_t>& b) : data(b) {}

    const std::vector<uint8_t>& data;
    size_t pos = 0;
    // The table or entry being read, put in error messages; the caller updates it as it goes.
    std::string where;

    // The offset is where the cursor stands, so a value refused after being read is reported just
    // past itself, as in "offset 14 (image 3): ...".
    [[noreturn]] void fail(const std::string& why) const
    {
        throw ParseError("offset " + std::to_string(pos) + (where.empty() ? "" : " (" + where + ")") + ": " + why);
    }
    void need(size_t n) const
    {
        // Subtracting from the size instead of adding to pos keeps a large n from wrapping; pos is
        // at most the size, so the difference cannot go negative.
        if (data.size() - pos < n)
            fail("the file ends inside this entry");
    }
    uint8_t u8()
    {
        need(1);
        return data[pos++];
    }
    uint16_t u16()
    {
        need(2);
        uint16_t v = static_cast<uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t u32()
    {
        // Two statements fix the order. Within one expression the two reads could run in either
        // order and swap the halves.
        uint32_t lo = u16();
        uint32_t hi = u16();
        return lo | (hi << 16);
    }
    float f32()
    {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // For counts that have no negative meaning, so 32767 is the largest accepted. Lists that may
    // carry a negative empty count, and label text, read s16 directly.
    int count()
    {
        int16_t n = s16();
        if (n < 0)
            fail("a count or length with the top bit set");
        return n;
    }
    std::u16string units(int n)
    {
        // Checked before the reserve, so a false length fails here without allocating for it. n
        // counts units, each two bytes.
        need(static_cast<size_t>(n) * 2);
        std::u16string s;
        s.reserve(n);
        for (int i = 0; i < n; ++i)
            s.push_back(static_cast<char16_t>(u16()));
        return s;
    }

    void wobble(Widget& w)
    {
        w.wobble = u8();
        if (w.wobble) {
            w.wobbleAmp = u8();
            w.wobblePeriod = u16();
        }
    }

    // Mirror of Writer::widget. The root is read at depth 1 and each level of children adds one.
    Widget widget(int depth)
    {
        // Bounds the recursion, so a deeply nested file ends in an error rather than using up the
        // stack.
        if (depth > uiformat::kMaxTreeDepth)
            fail("widget records nested deeper than " + std::to_string(uiformat::kMaxTreeDepth));
        Widget w;
        w.id = u16();
        w.x = s16();
        w.y = s16();
        w.w = s16();
        w.h = s16();
        w.kindFlags = u8();
        switch (w.kind()) {
        // These kinds have no fields of their own; the child count follows the header at once.
        case uiformat::KindPlain:
        case uiformat::KindScale: break;
        case uiformat::KindImage:
            w.image = s16();
            w.rect = s16();
            break;
        case uiformat::KindColour:
            for (uint8_t& b : w.argb)
                b = u8();
            break;
        case uiformat::KindText: {
            int n = count();
            w.text = units(n);
            w.font = u16();
            w.textFlags = u16();
            w.scale = f32();
            wobble(w);
            break;
        }
        case uiformat::KindImageMap3:
            for (int i = 0; i < 6; ++i)
                w.maps[i] = u16();
            break;
        case uiformat::KindShape:
            w.shape = u8();
            w.shapeFlags = u8();
            w.lineWidth = u8();
            for (uint8_t& b : w.argb)
                b = u8();
            break;
        case uiformat::KindImageMap4:
            for (uint16_t& m : w.maps)
                m = u16();
            break;
        case uiformat::KindImageEx:
            w.image = s16();
            w.rect = s16();
            w.imageFlags = u16();
            if (w.imageFlags & uiformat::kImageScaleX)
                w.scaleX = f32();
            if (w.imageFlags & uiformat::kImageScaleY)
                w.scaleY = f32();
            break;
        case uiformat::KindLabel: {
            // Widened to int before negation, so even -32768 gives a valid reference, 32768. Zero
            // is an empty inline text, not a reference.
            int16_t t = s16();
            if (t < 0)
                w.stringRef = -static_cast<int>(t);
            else
                w.text = units(t);
            w.font = u16();
            w.textFlags = u16();
            w.scale = f32();
            if (w.textFlags & uiformat::kLabelColour)
                for (uint8_t& b : w.argb)
                    b = u8();
            wobble(w);
            break;
        }
        case uiformat::KindRecords: {
            int n = count();
            for (int i = 0; i < n; ++i) {
                ApRecord r;
                r.child = u16();
                for (uint16_t& v : r.values)
                    v = u16();
                w.records.push_back(r);
            }
            break;
        }
        // The length of an unknown kind's data cannot be told, so there is no way to skip it and
        // go on.
        default: fail("widget kind " + std::to_string(w.kind()) + " does not exist");
        }
        // A negative count means no children and is kept for writing back; the loop below then
        // does not run.
        int16_t n = s16();
        if (n < 0)
            w.emptyCount = n;
        for (int i = 0; i < n; ++i)
            w.children.push_back(widget(depth + 1));
        return w;
    }
};

} // namespace

// Builds the bytes in table order. Counts are taken from the vectors themselves, so they agree
// with what follows as long as they fit their fields.
std::vector<uint8_t> writeUiFile(const UiFile& f)
{
    Writer w;
    w.u16(static_cast<unsigned>(f.strings.size()));
    for (const StringEntry& s : f.strings) {
        w.u16(static_cast<unsigned>(s.units.size()));
        w.units(s.units);
    }
    w.u16(static_cast<unsigned>(f.images.size()));
    for (const ImageEntry& img : f.images) {
        w.s16(img.ref);
        // The sign of ref picks the form: negative means a 32-bit length and an embedded picture,
        // otherwise the matrix floats follow and no picture bytes.
        if (img.ref < 0) {
            w.u32(static_cast<uint32_t>(img.bytes.size()));
            w.bytes(img.bytes);
        } else {
            for (float m : img.matrix)
                w.f32(m);
        }
    }
    w.u16(static_cast<unsigned>(f.rects.size()));
    for (const RectEntry& r : f.rects) {
        w.s16(r.x);
        w.s16(r.y);
        w.s16(r.w);
        w.s16(r.h);
    }
    w.u16(static_cast<unsigned>(f.fonts.size()));
    for (const FontEntry& font : f.fonts) {
        w.s16(font.lineHeight);
        w.u8(static_cast<unsigned>(font.pageImages.size()));
        // A full set of 256 does not fit in a byte and is stored as 0, which the parser turns back
        // into 256. The glyph count below works the same way.
        w.u8(static_cast<unsigned>(font.blocks.size()) & 0xFF);
        for (const GlyphBlock& b : font.blocks) {
            w.u8(b.hi);
            w.u8(static_cast<unsigned>(b.glyphs.size()) & 0xFF);
            for (const Glyph& g : b.glyphs) {
                w.u8(g.lo);
                w.u8(static_cast<uint8_t>(g.page));
                w.u8(g.advance);
                w.u8(static_cast<uint8_t>(g.xOff));
                w.u8(static_cast<uint8_t>(g.yOff));
                w.u8(g.srcX);
                w.u8(g.srcY);
                w.u8(g.w);
                w.u8(g.h);
            }
        }
        // The page count went out before the blocks, but the page images themselves come after
        // them.
        for (int16_t p : font.pageImages)
            w.s16(p);
    }
    w.u16(static_cast<unsigned>(f.trees.size()));
    for (const TreeEntry& t : f.trees)
        w.widget(t.root);
    w.u16(static_cast<unsigned>(f.sequences.size()));
    for (const SequenceEntry& s : f.sequences) {
        w.s16(static_cast<int>(s.tracks.size()));
        for (const Track& t : s.tracks) {
            w.s16(t.widget);
            w.u8(t.anchor);
            // As with child lists, an empty track keeps its own count value.
            w.s16(t.keys.empty() ? t.emptyCount : static_cast<int>(t.keys.size()));
            for (const Key& k : t.keys) {
                w.s16(k.time);
                w.s16(k.eventList);
                w.s16(k.x);
                w.s16(k.y);
                w.u8(k.easing);
                w.u8(k.flags);
                // Alpha comes before scale when both bits are set; a key with neither ends at its
                // flags.
                if (k.flags & uiformat::kKeyAlpha)
                    w.u8(k.alpha);
                if (k.flags & uiformat::kKeyScale)
                    w.f32(k.scale);
            }
        }
    }
    w.u16(static_cast<unsigned>(f.eventLists.size()));
    for (const EventListEntry& e : f.eventLists) {
        w.s16(e.commands.empty() ? e.emptyCount : static_cast<int>(e.commands.size()));
        for (const Command& c : e.commands) {
            w.u16(c.code);
            // The code alone decides which operands follow, and their sizes; the parser's switch
            // has to list the same layouts.
            switch (c.code) {
            case uiformat::EvImage:
            case uiformat::EvImageRect:
            case uiformat::EvClick:
            case uiformat::EvClickPersistent:
                w.s16(c.widget);
                w.s16(c.value);
                break;
            case uiformat::EvColour:
                w.s16(c.widget);
                w.u8(c.bytes[0]);
                w.u8(c.bytes[1]);
                w.u8(c.bytes[2]);
                break;
            case uiformat::EvText:
                w.s16(c.widget);
                w.s16(static_cast<int>(c.text.size()));
                w.units(c.text);
                break;
            case uiformat::EvEnable:
                w.s16(c.widget);
                w.u8(c.bytes[0]);
                break;
            case uiformat::EvClickClear:
            case uiformat::EvUser:
            case uiformat::EvSystem: w.s16(c.widget); break;
            case uiformat::EvSequence:
                w.s16(c.widget);
                w.u8(c.bytes[0]);
                break;
            default: break;
            }
        }
    }
    // out is a member of w, not a local variable, so without the move the return would copy the
    // whole buffer.
    return std::move(w.out);
}

// Returns only when all seven tables were read and no byte is left over; otherwise ParseError
// leaves this function and no partial result is handed out.
UiFile parseUiFile(const std::vector<uint8_t>& bytes)
{
    Parser p(bytes);
    UiFile f;

    // Sets the place before reading, so a bad count is reported against its own table rather than
    // the last entry of the one before.
    auto tableCount = [&](const char* table) {
        p.where = std::string(table) + " count";
        return p.count();
    };
    auto at = [&](const char* table, int i) { p.where = std::string(table) + " " + std::to_string(i); };

    int n = tableCount("strings");
    for (int i = 0; i < n; ++i) {
        at("string", i);
        StringEntry s;
        s.units = p.units(p.count());
        f.strings.push_back(std::move(s));
    }
    n = tableCount("images");
    for (int i = 0; i < n; ++i) {
        at("image", i);
        ImageEntry img;
        img.ref = p.s16();
        if (img.ref < 0) {
            uint32_t len = p.u32();
            // Compared with what remains, before any copy, so pos + len below stays within the
            // file. With 100 bytes left, a length of 101 fails.
            if (len > bytes.size() - p.pos)
                p.fail("the embedded picture is longer than the rest of the file");
            img.bytes.assign(bytes.begin() + static_cast<long>(p.pos), bytes.begin() + static_cast<long>(p.pos + len));
            p.pos += len;
        } else {
            for (float& m : img.matrix)
                m = p.f32();
        }
        f.images.push_back(std::move(img));
    }
    n = tableCount("rects");
    for (int i = 0; i < n; ++i) {
        at("rect", i);
        RectEntry r;
        r.x = p.s16();
        r.y = p.s16();
        r.w = p.s16();
        r.h = p.s16();
        f.rects.push_back(r);
    }
    n = tableCount("fonts");
    for (int i = 0; i < n; ++i) {
        at("font", i);
        FontEntry font;
        font.lineHeight = p.s16();
        int pages = p.u8();
        int nblocks = p.u8();
        // Zero stands for 256, the one count a byte cannot hold.
        if (nblocks == 0)
            nblocks = 256;
        for (int b = 0; b < nblocks; ++b) {
            GlyphBlock block;
            block.hi = p.u8();
            int ng = p.u8();
            if (ng == 0)
                ng = 256;
            for (int g = 0; g < ng; ++g) {
                Glyph gl;
                gl.lo = p.u8();
                // page and the two offsets are signed bytes: 0xFF reads as -1. The other glyph
                // fields stay unsigned, 0 to 255.
                gl.page = static_cast<int8_t>(p.u8());
                gl.advance = p.u8();
                gl.xOff = static_cast<int8_t>(p.u8());
                gl.yOff = static_cast<int8_t>(p.u8());
                gl.srcX = p.u8();
                gl.srcY = p.u8();
                gl.w = p.u8();
                gl.h = p.u8();
                block.glyphs.push_back(gl);
            }
            font.blocks.push_back(std::move(block));
        }
        // pages was read ahead of the blocks and has to be held until here, where the image
        // numbers are stored.
        for (int pg = 0; pg < pages; ++pg)
            font.pageImages.push_back(p.s16());
        f.fonts.push_back(std::move(font));
    }
    n = tableCount("trees");
    for (int i = 0; i < n; ++i) {
        at("tree", i);
        TreeEntry t;
        t.root = p.widget(1);
        f.trees.push_back(std::move(t));
    }
    n = tableCount("sequences");
    for (int i = 0; i < n; ++i) {
        at("sequence", i);
        SequenceEntry s;
        int ntracks = p.count();
        for (int t = 0; t < ntracks; ++t) {
            Track tr;
            tr.widget = p.s16();
            tr.anchor = p.u8();
            // Read as s16 rather than through count(), since a negative value is allowed here and
            // means an empty track.
            int16_t nkeys = p.s16();
            if (nkeys < 0)
                tr.emptyCount = nkeys;
            for (int k = 0; k < nkeys; ++k) {
                Key key;
                key.time = p.s16();
                key.eventList = p.s16();
                key.x = p.s16();
                key.y = p.s16();
                key.easing = p.u8();
                key.flags = p.u8();
                // The flags just read tell whether these bytes exist; reading one that is absent
                // would shift every later field.
                if (key.flags & uiformat::kKeyAlpha)
                    key.alpha = p.u8();
                if (key.flags & uiformat::kKeyScale)
                    key.scale = p.f32();
                tr.keys.push_back(key);
            }
            s.tracks.push_back(std::move(tr));
        }
        f.sequences.push_back(std::move(s));
    }
    n = tableCount("event lists");
    for (int i = 0; i < n; ++i) {
        at("event list", i);
        EventListEntry e;
        // Same rule as for keys: a negative count is kept and no commands are read.
        int16_t nc = p.s16();
        if (nc < 0)
            e.emptyCount = nc;
        for (int c = 0; c < nc; ++c) {
            Command cmd;
            cmd.code = p.u16();
            switch (cmd.code) {
            case uiformat::EvImage:
            case uiformat::EvImageRect:
            case uiformat::EvClick:
            case uiformat::EvClickPersistent:
                cmd.widget = p.s16();
                cmd.value = p.s16();
                break;
            case uiformat::EvColour:
                cmd.widget = p.s16();
                cmd.bytes[0] = p.u8();
                cmd.bytes[1] = p.u8();
                cmd.bytes[2] = p.u8();
                break;
            case uiformat::EvText: {
                cmd.widget = p.s16();
                int len = p.count();
                cmd.text = p.units(len);
                break;
            }
            case uiformat::EvEnable:
            case uiformat::EvSequence:
                cmd.widget = p.s16();
                cmd.bytes[0] = p.u8();
                break;
            case uiformat::EvClickClear:
            case uiformat::EvUser:
            case uiformat::EvSystem: cmd.widget = p.s16(); break;
            // Without a known code the operand size is unknown, so the next command could not be
            // found.
            default: p.fail("event code " + std::to_string(cmd.code) + " does not exist");
            }
            e.commands.push_back(std::move(cmd));
        }
        f.eventLists.push_back(std::move(e));
    }
    // Cleared so that an error about leftover bytes is not blamed on the last event list.
    p.where.clear();
    // Bytes left over are an error, since a misread count or flag can otherwise end early without
    // any other sign.
    if (p.pos != bytes.size())
        p.fail(std::to_string(bytes.size() - p.pos) + " bytes follow the last table");
    return f;
}

} // namespace uic
