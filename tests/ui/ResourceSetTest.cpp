/*
 * Assembles resource files from bytes, loads them into a UIResourceSet and checks what comes out,
 * what is refused and what is freed. UiFile collects the entries of the seven tables and writes
 * them in file order, which matters because later tables refer to earlier ones: recoloured images
 * and fonts to images, widgets to strings, images, rects and fonts, sequences and events to
 * widgets. validFile() is the sound base that the damage and prefix tests spoil. load() makes a
 * new set each time and keeps it even when loading fails, so tests can look at what is left and
 * destroy a half-filled set.
 */
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "UiBytes.h"
#include "UiTestEnv.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMFileBuffer.h"
#include "render/ImageFixtures.h"
#include "render/QMSprite.h"
#include "support/FontBuilder.h"
#include "support/TestSupport.h"
#include "ui/UIFormat.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidgetAP.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"

namespace {

// The seven tables of a file, entry by entry.
struct UiFile {
    // Indexed by the enum below; the position in this array is also the position in the file.
    std::vector<UiBytes> tables[7];

    UiFile& add(int table, const UiBytes& entry)
    {
        tables[table].push_back(entry);
        return *this;
    }
    // Each table is a 16-bit count followed by its entries back to back, and an empty table is
    // just a zero count.
    std::vector<uint8_t> bytes() const
    {
        UiBytes out;
        for (const auto& t : tables) {
            out.s16(static_cast<int>(t.size()));
            for (const UiBytes& e : t)
                out.raw(e);
        }
        return out.b;
    }
};

// The order of the tables in the file; changing it moves every table that UiFile writes.
enum { Strings, Images, Rects, Fonts, Trees, Sequences, EventLists };

// An embedded picture is marked by -1 and followed by a 32-bit length. The junk counts towards
// that length, so it lies inside the entry but behind the picture.
UiBytes embedded(const std::vector<uint8_t>& file, int junk = 0)
{
    UiBytes e;
    e.s16(-1).u32(static_cast<uint32_t>(file.size() + junk)).raw(file);
    for (int i = 0; i < junk; ++i)
        e.u8(0xEE);
    return e;
}

// A picture made from another one: its index, which has to be lower than the entry's own, and a 3
// x 3 colour matrix. This matrix is the identity.
UiBytes recolour(int ref)
{
    UiBytes e;
    e.s16(ref);
    for (float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f})
        e.f32(m);
    return e;
}

UiBytes rect(int x, int y, int w, int h) { return UiBytes().s16(x).s16(y).s16(w).s16(h); }

// A font entry is the font's own record followed by the index of the image that serves as its
// page.
UiBytes fontEntry(int pageImage) { return UiBytes().raw(FontBuilder(20).range('a', 'c', 10).record()).s16(pageImage); }

// A small file with one entry of most kinds, valid as a whole.
UiFile validFile()
{
    UiFile f;
    // A string is its length in UTF-16 units and then the units, so the first entry is an empty
    // string.
    f.add(Strings, UiBytes().u16(0)).add(Strings, UiBytes().u16(3).units(u"abc"));
    f.add(Images, embedded(tinyPng())).add(Images, recolour(0));
    f.add(Rects, rect(0, 0, 2, 2));
    f.add(Fonts, fontEntry(0));
    UiBytes tree;
    // A widget record holds an id, a rectangle, a byte with the kind in its low four bits and
    // state bits above them, the fields of that kind, and last the child count with the children
    // following at once. The root announces four children: 1001 to 1004.
    tree.widget(1000, 0, 0, 800, 600, 0xC0).s16(4);
    tree.widget(1001, 10, 10, 20, 20, 0xC1).s16(0).s16(0).s16(0);
    // The text field of -1 refers to string 1. Text flag 0x20 says that four colour bytes follow
    // the scale, and the zero byte after them says that there is no wobble.
    tree.widget(1002, 0, 0, 5, 5, 0xC9).s16(-1).u16(0).u16(0x20).f32(1.0f).u8(1).u8(2).u8(3).u8(4).u8(0).s16(0);
    // A positive text field is the length of text stored in the record. Here the byte after the
    // scale is 1, so an amplitude of 3 and a period of 100 follow.
    tree.widget(1003, 0, 0, 5, 5, 0xC3).s16(2).units(u"hi").u16(0).u16(0).f32(1.0f).u8(1).u8(3).u16(100).s16(0);
    // One record for the child with id 1005 and its eight values, ahead of the child itself.
    tree.widget(1004, 0, 0, 50, 50, 0xCA).s16(1).u16(1005).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u16(7).u16(8);
    tree.s16(1).widget(1005, 0, 0, 5, 5, 0xC2).u8(255).u8(1).u8(2).u8(3).s16(0);
    f.add(Trees, tree);
    // One track for widget 1001 with anchor 4 and two keys. A key gives time, event list, x, y,
    // one more byte and flags. In the first key's 0xC1, bit 0x80 announces the alpha byte 128 and
    // bit 0x40 the scale 0.5; the second key, with flags 1, carries neither.
    f.add(Sequences, UiBytes()
                         .s16(1)
                         .s16(1001)
                         .u8(4)
                         .s16(2)
                         .s16(0)
                         .s16(0)
                         .s16(1)
                         .s16(2)
                         .u8(1)
                         .u8(0xC1)
                         .u8(128)
                         .f32(0.5f)
                         .s16(10)
                         .s16(-1)
                         .s16(3)
                         .s16(4)
                         .u8(2)
                         .u8(1));
    // Two commands: a click id of 0 for widget 1001, and a one-unit text for widget 1002.
    f.add(EventLists, UiBytes().s16(2).u16(5).s16(1001).s16(0).u16(4).s16(1002).s16(1).units(u"x"));
    return f;
}

class ResourceSet : public UiTest {
protected:
    // Replaces the set before loading, so nothing from an earlier load can answer for this one.
    // The new set stays in place when loading fails.
    bool load(const std::vector<uint8_t>& bytes)
    {
        data = bytes;
        set = std::make_unique<UIResourceSet>();
        QMByteBuffer in(data.data(), 0, static_cast<int32_t>(data.size()));
        return set->load(in);
    }
    std::vector<uint8_t> data;
    std::unique_ptr<UIResourceSet> set;
};

} // namespace

TEST_F(ResourceSet, SevenZeroCountsMakeAnEmptySet)
{
    // Seven 16-bit counts make 14 bytes; one byte less cuts the last count in half and fails the
    // load further down.
    ASSERT_TRUE(load(std::vector<uint8_t>(14, 0)));
    EXPECT_EQ(set->strings.get(0), nullptr);
    EXPECT_EQ(set->images.get(0), nullptr);
    EXPECT_EQ(set->widgetTrees.findWidget(0), nullptr);
    EXPECT_EQ(set->findWidget(0, 0), nullptr);
    EXPECT_EQ(set->eventLists.get(-1), nullptr);
    EXPECT_FALSE(load(std::vector<uint8_t>(13, 0)));
}

TEST_F(ResourceSet, ImagesEmbeddedAndRecoloured)
{
    UiFile f;
    // The entries after this one decode only if the reader goes on from the stored length and not
    // from where the picture ended.
    f.add(Images, embedded(tinyPng(2, 3), 5)); // junk inside the length is skipped
    f.add(Images, embedded(tinyPng(4, 1)));
    f.add(Images, embedded(tinyPng(1, 1)));
    // These become entries 3, 4 and 5, copies of 0, 1 and 2.
    f.add(Images, recolour(0)).add(Images, recolour(1)).add(Images, recolour(2));
    // Coordinates are signed 16-bit values; -1 and 32767 would come out wrong if they were read
    // unsigned or with the bytes swapped.
    f.add(Rects, rect(-1, 2, 3, 32767));
    ASSERT_TRUE(load(f.bytes()));
    ASSERT_EQ(set->images.count, 6);
    EXPECT_EQ(set->images.get(0)->height, 3);
    EXPECT_EQ(set->images.get(5)->width, 1) << "entry 5 is a recoloured copy of entry 2";
    EXPECT_NE(set->images.get(5), set->images.get(2));
    const UIrect* r = set->rects.get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x, -1);
    EXPECT_EQ(r->h, 32767);

    // Load from a file stream too (little-endian after clearing the flag).
    std::filesystem::path path = testsupport::freshDir("ui") / "ui.uie";
    {
        std::vector<uint8_t> bytes = f.bytes();
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    std::unique_ptr<QMFileBuffer> file(QMFileBuffer::open(path.c_str(), false));
    ASSERT_NE(file, nullptr);
    file->byteOrderFlag = 0;
    UIResourceSet fromFile;
    ASSERT_TRUE(fromFile.load(*file));
    EXPECT_EQ(fromFile.rects.get(0)->h, 32767);
}

TEST_F(ResourceSet, DamagedFilesFail)
{
    struct Case {
        const char* name;
        std::function<void(UiFile&)> damage;
    };
    // Each case spoils one thing in an otherwise valid file, so a failure has one cause. The
    // oversized string table, for example, really holds 0x8000 entries, which leaves the top bit
    // of its count as the only thing wrong with it.
    const Case cases[] = {
        {"string count with the top bit", [](UiFile& f) { f.tables[Strings].assign(0x8000, UiBytes().u16(0)); }},
        {"string length with the top bit", [](UiFile& f) { f.tables[Strings][0] = UiBytes().u16(0x8000); }},
        {"recolour of itself", [](UiFile& f) { f.tables[Images][1] = recolour(1); }},
        {"recolour pointing forward",
         [](UiFile& f) {
             // Swaps the two pictures, so the recoloured one comes first and names an entry that
             // has not been read yet.
             f.tables[Images][0] = recolour(1);
             f.tables[Images][1] = embedded(tinyPng());
         }},
        {"picture longer than the file",
         [](UiFile& f) { f.tables[Images][0] = UiBytes().s16(-1).u32(0x7FFFFFF0u).raw(tinyPng()); }},
        {"picture that does not decode",
         [](UiFile& f) { f.tables[Images][0] = embedded(std::vector<uint8_t>(16, 7)); }},
        {"kind 11", [](UiFile& f) { f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0xCB).s16(0); }},
        {"kind 15", [](UiFile& f) { f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0x8F).s16(0); }},
        {"picture widget naming no rect",
         [](UiFile& f) { f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0xC1).s16(0).s16(7).s16(0); }},
        {"scaled picture naming no rect",
         [](UiFile& f) { f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0xC8).s16(0).s16(-1).u16(0).s16(0); }},
        {"negative text length",
         [](UiFile& f) {
             f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0xC3).s16(-2).u16(0).u16(0).f32(1).u8(0).s16(0);
         }},
        {"negative record count",
         [](UiFile& f) { f.tables[Trees][0] = UiBytes().widget(1, 0, 0, 1, 1, 0xCA).s16(-1).s16(0); }},
        {"records out of child order",
         [](UiFile& f) {
             // The records name 7 and then 5, while the children come as 5 and then 7. Records
             // have to follow the order of the children, though several may name the same child.
             UiBytes t;
             t.widget(1, 0, 0, 1, 1, 0xCA).s16(2).u16(7).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
             t.u16(5).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
             t.s16(2).widget(5, 0, 0, 1, 1, 0xC0).s16(0).widget(7, 0, 0, 1, 1, 0xC0).s16(0);
             f.tables[Trees][0] = t;
         }},
        {"sequence naming a missing widget",
         [](UiFile& f) { f.tables[Sequences][0] = UiBytes().s16(1).s16(4242).u8(0).s16(0); }},
        {"sequence track count with the top bit", [](UiFile& f) { f.tables[Sequences][0] = UiBytes().s16(-1); }},
        {"unknown event code", [](UiFile& f) { f.tables[EventLists][0] = UiBytes().s16(1).u16(0x4000); }},
    };
    for (const Case& c : cases) {
        UiFile f = validFile();
        c.damage(f);
        EXPECT_FALSE(load(f.bytes())) << c.name;
        // Destroys the partly filled set inside the iteration, so cleaning up after a failed load
        // is exercised in every case.
        set.reset();
    }
    // Shows that the undamaged file loads, without which the failures above would prove nothing.
    ASSERT_TRUE(load(validFile().bytes()));
}

TEST_F(ResourceSet, EveryPrefixOfAValidFileFailsCleanly)
{
    std::vector<uint8_t> bytes = validFile().bytes();
    ASSERT_TRUE(load(bytes));
    // Covers each length from 0 to one byte short, so each field of the file is cut off at some
    // point. No prefix may pass for a complete file.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_FALSE(load(prefix)) << n << " of " << bytes.size() << " bytes";
        set.reset();
    }
}

TEST_F(ResourceSet, WidgetRecordsBuildTheirKinds)
{
    ASSERT_TRUE(load(validFile().bytes()));
    UIwidget* root = set->widgetTrees.get(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->resourceId, 1000);
    // Four children of the root, plus 1005 below 1004.
    EXPECT_EQ(root->countDescendants(), 5);

    auto* img = static_cast<UIwidgetI*>(set->findWidget(0, 1001));
    // getType() is not the kind stored in the file: kind 1 becomes type 10 here, and kind 9
    // becomes type 3 below.
    ASSERT_EQ(img->getType(), 10);
    EXPECT_EQ(img->sprite, set->images.get(0));
    EXPECT_EQ(img->sourceRect.w, 2);
    EXPECT_EQ(img->x, 10);

    auto* label = static_cast<UIwidgetT*>(set->findWidget(0, 1002));
    ASSERT_EQ(label->getType(), 3);
    EXPECT_EQ(std::u16string(label->text), u"abc") << "string #1";
    EXPECT_EQ(label->colour, 0x01020304u);
    EXPECT_EQ(label->font, set->fonts.get(0));
    EXPECT_TRUE(label->textFlags & UITEXT_SCALED) << "a plain label always fits";
    EXPECT_FALSE(label->textFlags & UITEXT_MARKUP) << "the colour bit only says that a colour follows";

    auto* wobbly = static_cast<UIwidgetHT*>(set->findWidget(0, 1003));
    ASSERT_EQ(wobbly->getType(), 5);
    EXPECT_EQ(std::u16string(wobbly->text), u"hi");
    EXPECT_EQ(wobbly->wobbleAmplitude, 3);
    EXPECT_EQ(wobbly->wobblePeriod, 100);
    EXPECT_EQ(wobbly->textFlags, 0u);

    auto* table = static_cast<UIwidgetAP*>(set->findWidget(0, 1004));
    ASSERT_EQ(table->getType(), 11);
    ASSERT_EQ(table->recordCount(), 1);
    // The record names its child by id 1005; loading turns that into a pointer to the table's own
    // child.
    EXPECT_EQ(table->records[0].child, table->firstChild);
    EXPECT_EQ(table->records[0].values[7], 8);
    auto* fill = static_cast<UIwidgetC*>(set->findWidget(0, 1005));
    ASSERT_EQ(fill->getType(), 1);
    // The four bytes in the file run alpha, red, green, blue.
    EXPECT_EQ(fill->colour, 0xFF010203u);

    UIfont* font = set->fonts.get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->page(0), set->images.get(0));

    UISequence* seq = set->sequences.get(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->tracks.size(), 1u);
    const UISequenceTrack& t = seq->tracks[0];
    EXPECT_EQ(t.widget, img);
    EXPECT_EQ(t.anchor, 4);
    ASSERT_EQ(t.keys.size(), 2u);
    EXPECT_EQ(t.keys[0].alpha, 128);
    EXPECT_FLOAT_EQ(t.keys[0].scale, 0.5f);
    EXPECT_EQ(t.keys[0].flags, 1) << "only the low bits are kept";
    EXPECT_EQ(t.keys[1].alpha, 255);
    EXPECT_EQ(t.keys[1].x, 3);
    // One more than the time of the last key, 10.
    EXPECT_EQ(seq->length, 11);
    // The key does carry a scale of 0.5, so the flag depends on the kind of the target widget and
    // not on the key alone.
    EXPECT_FALSE(t.hasScale) << "the widget is no scaling group";

    UIeventList* list = set->eventLists.get(0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(list->commands[0]->getType(), 5);
    EXPECT_EQ(static_cast<UIeventW*>(list->commands[0])->widget, img);
}

TEST_F(ResourceSet, RecordDetails)
{
    // Wraps a tree in a file with strings 0 to 4, where string n reads "n" and string 0 is empty,
    // and with two images and two rects, so references from 0 to 1 exist and 9 and 99 do not.
    auto tree = [](const UiBytes& t) {
        UiFile f;
        f.add(Strings, UiBytes().u16(0));
        for (int i = 1; i <= 4; ++i)
            f.add(Strings, UiBytes().u16(1).u16('0' + i));
        f.add(Images, embedded(tinyPng())).add(Images, embedded(tinyPng(3, 3)));
        f.add(Rects, rect(0, 0, 1, 1)).add(Rects, rect(1, 1, 1, 1));
        f.add(Trees, t);
        return f.bytes();
    };
    // A label without text flag 0x20, so no colour bytes follow and it ends up white.
    auto label = [](int id, int t) {
        return UiBytes().widget(id, 0, 0, 5, 5, 0xC9).s16(t).u16(0).u16(0).f32(2.0f).u8(0).s16(0);
    };
    UiBytes t;
    // Twelve children, ids 10 to 21. The count has to be kept in step with the records below, or
    // the rest of the file is read from the wrong place.
    t.widget(1, 0, 0, 100, 100, 0xC0).s16(12);
    // References to string 4, to no text at all, and to string 9, which does not exist and still
    // does not fail the load.
    t.raw(label(10, -4)).raw(label(11, 0)).raw(label(12, -9));
    // Bit 0x40 without 0x80 leaves the widget with no flags, and a child count of -1 is taken as
    // none.
    t.widget(13, 0, 0, 1, 1, 0x40).s16(-1);
    t.widget(14, 0, 0, 1, 1, 0xC0).s16(0);
    t.widget(15, 0, 0, 1, 1, 0x80).s16(0);
    t.widget(16, 0, 0, 1, 1, 0xE0).s16(0);
    // Kind 4 stores three pairs of images, for normal, hover and disabled. It has none for
    // pressed, which therefore copies the normal pair.
    t.widget(17, 0, 0, 1, 1, 0xC4).u16(0).u16(1).u16(0).u16(1).u16(0).u16(1).s16(0);
    t.widget(18, 0, 0, 1, 1, 0xC7);
    // Kind 7 stores four triples of image, replacement and rect, in the order normal, hover,
    // disabled, pressed. Hover names rect 9 and pressed names image 99, neither of which exists,
    // to show what each falls back to.
    t.u16(0).u16(1).u16(0).u16(0).u16(0).u16(9).u16(0).u16(1).u16(1).u16(99).u16(0).u16(1).s16(0);
    // Flags 0x18 hold both tiling bits, so two scales follow, x first; a picture with only one of
    // the bits stores only one.
    t.widget(19, 0, 0, 1, 1, 0xC8).s16(1).s16(1).u16(0x18).f32(2.0f).f32(3.0f).s16(0);
    t.widget(20, 0, 0, 1, 1, 0xC6).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8).s16(0);
    t.widget(21, 0, 0, 1, 1, 0xCA).s16(3);
    // Two records for child 5 and one for child 7: repeating a child is allowed as long as the
    // order of the children is kept.
    for (int id : {5, 5, 7}) {
        t.u16(id);
        for (int k = 0; k < 8; ++k)
            t.u16(k);
    }
    t.s16(2).widget(5, 0, 0, 1, 1, 0xC0).s16(0).widget(7, 0, 0, 1, 1, 0xC0).s16(0);
    ASSERT_TRUE(load(tree(t)));
    auto text = [&](int id) { return std::u16string(static_cast<UIwidgetT*>(set->findWidget(0, id))->text); };
    EXPECT_EQ(text(10), u"4");
    EXPECT_EQ(text(11), u"");
    EXPECT_EQ(text(12), u"") << "a missing string shows an empty text";
    auto* l = static_cast<UIwidgetT*>(set->findWidget(0, 10));
    EXPECT_EQ(l->colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(l->maxScale, 2.0f);

    auto flags = [&](int id) { return set->findWidget(0, id)->flags; };
    EXPECT_EQ(flags(13), 0) << "neither visible nor enabled";
    EXPECT_EQ(flags(14), UIwidget::FlagVisible | UIwidget::FlagEnabled);
    EXPECT_EQ(flags(15), UIwidget::FlagVisible);
    EXPECT_EQ(flags(16), UIwidget::FlagVisible | UIwidget::FlagEnabled | UIwidget::FlagNoHit);
    EXPECT_EQ(set->findWidget(0, 13)->firstChild, nullptr);

    auto* im3 = static_cast<UIwidgetIM*>(set->findWidget(0, 17));
    ASSERT_EQ(im3->getType(), 9);
    EXPECT_EQ(im3->states[UIwidgetIM::Pressed].replacement, set->images.get(1)) << "pressed takes the normal pair";
    EXPECT_EQ(im3->states[UIwidgetIM::Hover].rect, nullptr);
    auto* im4 = static_cast<UIwidgetIM*>(set->findWidget(0, 18));
    EXPECT_EQ(im4->states[UIwidgetIM::Hover].rect, nullptr) << "rect 9 does not exist";
    EXPECT_EQ(im4->states[UIwidgetIM::Disabled].rect, set->rects.get(1));
    EXPECT_EQ(im4->states[UIwidgetIM::Pressed].replace, set->images.get(0)) << "pressed falls back to normal";
    EXPECT_EQ(im4->states[UIwidgetIM::Pressed].replacement, set->images.get(1));
    EXPECT_EQ(im4->states[UIwidgetIM::Pressed].rect, set->rects.get(1)) << "its rectangle stays the record's";

    auto* img = static_cast<UIwidgetI*>(set->findWidget(0, 19));
    EXPECT_EQ(img->imageFlags, 0x18);
    EXPECT_FLOAT_EQ(img->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(img->scaleY, 3.0f);
    auto* shape = static_cast<UIwidgetShape*>(set->findWidget(0, 20));
    EXPECT_EQ(shape->shape, 2);
    EXPECT_EQ(shape->shapeFlags, 3);
    EXPECT_EQ(shape->lineWidth, 4);
    EXPECT_EQ(shape->colour, 0x05060708u);
    auto* ap = static_cast<UIwidgetAP*>(set->findWidget(0, 21));
    ASSERT_EQ(ap->recordCount(), 3);
    EXPECT_EQ(ap->records[0].child, ap->firstChild);
    EXPECT_EQ(ap->records[1].child, ap->firstChild);
    // Passing over the repeated record must not move on to the next child, or this one would have
    // run past the end of the two children.
    EXPECT_EQ(ap->records[2].child, ap->firstChild->nextSibling);
}

TEST_F(ResourceSet, NestingIsBounded)
{
    auto nested = [](int depth) {
        UiBytes t;
        // A chain: each widget announces one child, and the last announces none.
        for (int i = 0; i < depth; ++i)
            t.widget(i + 1, 0, 0, 1, 1, 0xC0).s16(i + 1 < depth ? 1 : 0);
        UiFile f;
        f.add(Trees, t);
        return f.bytes();
    };
    // 64 levels, the root included, is the deepest tree accepted.
    EXPECT_TRUE(load(nested(64)));
    EXPECT_FALSE(load(nested(65)));
    EXPECT_FALSE(load(nested(5000))) << "a damaged file cannot exhaust the stack";
}

TEST_F(ResourceSet, FindWidgetTellsTreesFromIds)
{
    // Tree i has root 100 + i, a first child 200 + i with a grandchild 300, and a second child
    // that is also 300. In tree 1 the first child has id 3, a number that is a tree index as well
    // once there are more than three trees.
    auto trees = [](int n) {
        UiFile f;
        for (int i = 0; i < n; ++i) {
            UiBytes t;
            t.widget(100 + i, 0, 0, 1, 1, 0xC0).s16(2);
            t.widget(i == 1 ? 3 : 200 + i, 0, 0, 1, 1, 0xC0).s16(1).widget(300, 0, 0, 1, 1, 0xC0).s16(0);
            t.widget(300, 0, 0, 1, 1, 0xC0).s16(0);
            f.add(Trees, t);
        }
        return f.bytes();
    };
    ASSERT_TRUE(load(trees(10)));
    UIResourceTable<UIwidget>& t = set->widgetTrees;
    EXPECT_EQ(t.findWidget(3), t.get(3)) << "below the count: a tree index";
    EXPECT_EQ(t.findWidget(300), t.get(0)->firstChild->firstChild) << "first match, depth first";
    EXPECT_EQ(t.findWidget(205), t.get(5)->firstChild);
    EXPECT_EQ(t.findWidget(300 + 65536), t.findWidget(300)) << "ids compare as 16 bits";
    // Neither an index nor found as an id here: as 16 bits it is 0xFFFF, which no widget in these
    // trees has.
    EXPECT_EQ(t.findWidget(-1), nullptr);
    EXPECT_EQ(t.findWidget(4242), nullptr);
    EXPECT_EQ(set->findWidget(5, 300), t.get(5)->firstChild->firstChild);
    // The search includes the root of the tree, not just what lies below it.
    EXPECT_EQ(set->findWidget(5, 105), t.get(5));
    EXPECT_EQ(set->findWidgetPath(5, 205, 300), t.get(5)->firstChild->firstChild);
    EXPECT_EQ(set->findWidgetPath(5, 205, 105), nullptr) << "the child id is searched below the widget only";
    EXPECT_EQ(set->findWidgetPath(42, 205, 300), nullptr);
    // 205 is beyond the ten trees, so the first argument is looked up as a widget id and the
    // search goes on below that widget.
    EXPECT_EQ(set->findWidget(205, 300), t.get(5)->firstChild->firstChild);

    ASSERT_TRUE(load(trees(2)));
    EXPECT_EQ(set->widgetTrees.findWidget(3), set->widgetTrees.get(1)->firstChild) << "above the count: an id";
}

TEST_F(ResourceSet, DestroyingDetachesAttachedTrees)
{
    UiFile f;
    f.add(Trees, UiBytes().widget(1, 0, 0, 1, 1, 0xC0).s16(1).widget(2, 0, 0, 1, 1, 0xC0).s16(0));
    f.add(Trees, UiBytes().widget(3, 0, 0, 1, 1, 0xC0).s16(0));
    ASSERT_TRUE(load(f.bytes()));
    uiMainRoot->addChild(set->widgetTrees.get(0));
    // Tree 1 now hangs inside tree 0, though both are entries of the table. Unless the set takes
    // them apart first, deleting tree 0 would take tree 1 along and the table would delete it a
    // second time.
    set->widgetTrees.get(0)->firstChild->addChild(set->widgetTrees.get(1));
    set.reset();
    EXPECT_EQ(uiMainRoot->firstChild, nullptr);
}

TEST_F(ResourceSet, WidgetsSequencesTookOutOfTheTreesGoWithTheSet)
{
    UiFile f;
    UiBytes t;
    t.widget(1, 0, 0, 100, 100, 0xC0).s16(2);
    t.widget(10, 0, 0, 10, 10, 0xC0).s16(1).widget(11, 0, 0, 1, 1, 0xC0).s16(0);
    t.widget(12, 0, 0, 10, 10, 0xC0).s16(0);
    f.add(Trees, t);
    f.add(Trees, UiBytes().widget(3, 0, 0, 1, 1, 0xC0).s16(0));
    // Keys of flags 0 take widgets 10 and 12 out of their parent; 12 has two tracks.
    UiBytes s;
    s.s16(3);
    for (int id : {10, 12, 12})
        s.s16(id).u8(0).s16(1).s16(0).s16(-1).s16(0).s16(0).u8(1).u8(0);
    f.add(Sequences, s);
    ASSERT_TRUE(load(f.bytes()));

    UIwidget* tree = set->widgetTrees.get(0);
    UIwidget* w10 = set->findWidget(0, 10);
    uiMainRoot->addChild(tree);
    UIcontext ctx{nullptr, nullptr, set.get()};
    UISequencePlayer player(&ctx);
    player.startNow(set->sequences.get(0));
    // Moves no time but applies the keys at time 0, which is what takes the widgets out of the
    // tree.
    player.advance(0);
    EXPECT_EQ(w10->parent, nullptr);
    EXPECT_EQ(set->findWidget(0, 12), nullptr) << "out of its tree";
    // The game shows the stray again under its root, with the other tree inside it.
    uiMainRoot->addChild(w10);
    // A table entry inside a widget that no tree holds any more: the set has to free both, each
    // once, and free widget 12 once although two tracks name it.
    w10->addChild(set->widgetTrees.get(1));
    set.reset();
    EXPECT_EQ(uiMainRoot->firstChild, nullptr) << "neither the tree nor the stray is left under the root";
}

TEST(ResourceSetWithoutRenderer, PicturesCannotBeMade)
{
    // A precondition: a renderer left over from another test would let the picture load. The file
    // itself is sound, so the failure below comes from the missing renderer.
    ASSERT_EQ(QMGraphics::current(), nullptr);
    UiFile f;
    f.add(Images, embedded(tinyPng()));
    std::vector<uint8_t> bytes = f.bytes();
    UIResourceSet set;
    QMByteBuffer in(bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    EXPECT_FALSE(set.load(in));
}

TEST_F(ResourceSet, ScalesThatAreNoNumberOrBeyondTheLimitFailTheLoad)
{
    // Each place the file gives a scale, with the scale to put there.
    const std::vector<std::pair<const char*, std::function<UiFile(float)>>> places = {
        {"text",
         [](float s) {
             return UiFile().add(
                 Trees, UiBytes().widget(1, 0, 0, 5, 5, 0xC3).s16(1).units(u"x").u16(0).u16(0).f32(s).u8(0).s16(0));
         }},
        {"label",
         [](float s) {
             // The same fields as the text above under kind 9, the plain label, so both kinds are
             // checked for the limit.
             return UiFile().add(
                 Trees, UiBytes().widget(1, 0, 0, 5, 5, 0xC9).s16(1).units(u"x").u16(0).u16(0).f32(s).u8(0).s16(0));
         }},
        {"tile x",
         [](float s) {
             // Only tiling bit 0x08 is set, so the record holds a single scale, the one for x.
             return UiFile()
                 .add(Rects, rect(0, 0, 1, 1))
                 .add(Trees, UiBytes().widget(1, 0, 0, 5, 5, 0xC8).s16(0).s16(0).u16(0x08).f32(s).s16(0));
         }},
        {"tile y",
         [](float s) {
             return UiFile()
                 .add(Rects, rect(0, 0, 1, 1))
                 .add(Trees, UiBytes().widget(1, 0, 0, 5, 5, 0xC8).s16(0).s16(0).u16(0x10).f32(s).s16(0));
         }},
        {"key",
         [](float s) {
             // The tree's root is kind 5, a scaling group, and the track reaches it through tree
             // index 0. Flags 0x41 put the scale right after them, without an alpha byte.
             return UiFile()
                 .add(Trees, UiBytes().widget(1, 0, 0, 100, 100, 0xC5).s16(1).widget(2, 10, 10, 50, 50, 0xC0).s16(0))
                 .add(Sequences, UiBytes()
                                     .s16(1)
                                     .s16(0)
                                     .u8(0)
                                     .s16(2)
                                     .s16(0)
                                     .s16(-1)
                                     .s16(0)
                                     .s16(0)
                                     .u8(1)
                                     .u8(0x41)
                                     .f32(s)
                                     .s16(10)
                                     .s16(-1)
                                     .s16(0)
                                     .s16(0)
                                     .u8(1)
                                     .u8(0x41)
                                     .f32(1.0f));
         }},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& [where, file] : places) {
        // NaN needs a check of its own kind, since any ordering comparison with it is false and a
        // plain "larger than the limit" would let it through.
        for (float bad : {nan, inf, -inf, 1e9f, -1e9f, 64.5f, -65.0f})
            EXPECT_FALSE(load(file(bad).bytes())) << where << " scale " << bad;
        // The limit itself is allowed, as are negative scales down to minus the limit, and zero.
        for (float good : {uiformat::kMaxScale, -uiformat::kMaxScale, 0.0f, 0.25f, 1.0f})
            EXPECT_TRUE(load(file(good).bytes())) << where << " scale " << good;
    }
}

TEST_F(ResourceSet, SequencesAndEventsResolveWidgetsAsTheTreeTableDoes)
{
    // Three trees; ids 300 and 0xFFFF occur more than once, deep in an
    // earlier tree and shallow in a later one.
    UiFile f;
    for (int i = 0; i < 3; ++i) {
        // Tree 0 is 100 with 200 over 300, then 0xFFFF; tree 1 is 101 with 201 over 300, then 300;
        // tree 2 is 102 with 202 over 0xFFFF, then 300. Searching level by level would still find
        // another 300 than searching depth first.
        UiBytes t;
        t.widget(100 + i, 0, 0, 1, 1, 0xC0).s16(2);
        t.widget(200 + i, 0, 0, 1, 1, 0xC0).s16(1).widget(i == 2 ? 0xFFFF : 300, 0, 0, 1, 1, 0xC0).s16(0);
        t.widget(i == 0 ? 0xFFFF : 300, 0, 0, 1, 1, 0xC0).s16(0);
        f.add(Trees, t);
    }
    // Indexes, ids and values that only work as 16 bits: -1 and 0xFFFF are stored as the same two
    // bytes, and 2 + 65536 is stored as 2 and so names tree 2.
    const std::vector<int> refs = {0, 2, 300, 0xFFFF, 201, 102, -1, 2 + 65536};
    UiBytes seq;
    seq.s16(static_cast<int>(refs.size()));
    // One key with flags 1 for each track; the references are what matters here.
    for (int r : refs)
        seq.s16(r).u8(0).s16(1).s16(0).s16(-1).s16(0).s16(0).u8(1).u8(1);
    f.add(Sequences, seq);
    UiBytes list;
    list.s16(static_cast<int>(refs.size()));
    for (int r : refs)
        list.u16(5).s16(r).s16(1);
    f.add(EventLists, list);
    ASSERT_TRUE(load(f.bytes()));

    const UISequence* s = set->sequences.get(0);
    const UIeventList* l = set->eventLists.get(0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(s->tracks.size(), refs.size());
    ASSERT_EQ(l->count, static_cast<int>(refs.size()));
    for (size_t i = 0; i < refs.size(); ++i) {
        // Cut to the signed 16 bits that the file stores, so the table is asked the same question
        // as the loader: 0xFFFF becomes -1, which is no index and is found as an id.
        UIwidget* expected = set->widgetTrees.findWidget(static_cast<int16_t>(refs[i]));
        ASSERT_NE(expected, nullptr) << refs[i];
        EXPECT_EQ(s->tracks[i].widget, expected) << "track naming " << refs[i];
        EXPECT_EQ(static_cast<UIeventClickEvent*>(l->commands[i])->widget, expected) << "event naming " << refs[i];
    }
    EXPECT_EQ(set->resolveWidget(300), set->widgetTrees.findWidget(300)) << "after the load, as the table answers";

    // A track naming no widget still fails its sequence.
    UiFile missing;
    // The file has a tree, so the failure comes from the id 4242 and not from an empty table.
    missing.add(Trees, UiBytes().widget(1, 0, 0, 1, 1, 0xC0).s16(0));
    missing.add(Sequences, UiBytes().s16(1).s16(4242).u8(0).s16(0));
    EXPECT_FALSE(load(missing.bytes()));
}

TEST_F(ResourceSet, PicturesShareOneBudgetPerFile)
{
    // A picture of the largest accepted size packs small when it is one colour.
    fixtures::PngRecipe big;
    big.width = 2048;
    big.height = 2048;
    big.colourType = 4; // grey with alpha: plain grey is no picture the game reads
    // Component 0 is the grey value and the other one the alpha, so the picture is one opaque
    // colour and compresses well.
    big.sample = [](int, int, int c) { return c == 0 ? 9u : 255u; };
    const UiBytes picture = embedded(fixtures::makePng(big));
    // How many pictures of 2048 x 2048 = 4194304 pixels fit; the division rounds down, so one more
    // goes over the budget.
    const int fit = static_cast<int>(uiformat::kPixelBudget / (2048 * 2048));
    auto file = [&](int pictures) {
        UiFile f;
        // One embedded picture and pictures - 1 recoloured copies. The copies take few bytes in
        // the file, but each counts with all its pixels.
        f.add(Images, picture);
        for (int i = 1; i < pictures; ++i)
            f.add(Images, recolour(0));
        return f.bytes();
    };
    EXPECT_TRUE(load(file(fit)));
    EXPECT_FALSE(load(file(fit + 1))) << "one copy beyond the budget";
    EXPECT_NE(set->images.get(fit - 1), nullptr) << "what fitted stays for the set to free";
    // The entry that went over the budget is left empty, while the ones before it were already
    // made.
    EXPECT_EQ(set->images.get(fit), nullptr);
}

TEST_F(ResourceSet, AJpegThatIsAHeaderAloneIsNoPicture)
{
    // 280 bytes or so that claim 2048 x 2048 pixels and hold no scan data.
    fixtures::JpegRecipe r;
    r.sample = [](int x, int y, int) { return static_cast<unsigned>(x * 16 + y); };
    fixtures::Bytes j = fixtures::makeJpeg(r);
    // Finds the JPEG frame header, marker FF C0. After the marker come two length bytes and one
    // for precision, so height is at offsets 5 and 6 and width at 7 and 8, high byte first; 0x0800
    // is 2048.
    for (size_t i = 0; i + 8 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xC0) {
            j[i + 5] = 0x08, j[i + 6] = 0x00, j[i + 7] = 0x08, j[i + 8] = 0x00;
            break;
        }
    // Finds the start of scan, marker FF DA, and cuts right behind its header. The stored length
    // counts its own two bytes but not the marker, hence i + 2 + length.
    for (size_t i = 0; i + 3 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xDA) {
            j.resize(i + 2 + (static_cast<size_t>(j[i + 2]) << 8 | j[i + 3]));
            break;
        }
    UiFile f;
    // The copies refer to picture 0, so accepting the claimed size would mean making three large
    // pictures out of a few bytes.
    f.add(Images, embedded(j)).add(Images, recolour(0)).add(Images, recolour(0));
    EXPECT_FALSE(load(f.bytes()));
    // The picture itself is refused, so the load does not get as far as copying it.
    EXPECT_EQ(set->images.get(0), nullptr);
}
