/*
 * Checks the layout compiler from YAML source to binary file and on into the engine's reader.
 * Source texts or folders go through SourceCompiler into a UiFile, writeUiFile turns that into
 * bytes, and the Uic fixture loads them into a UIResourceSet whose widgets, sequences and event
 * lists are then inspected and run. The other direction is tested by dumping the bytes to YAML and
 * compiling that again, which must give the same bytes. Further tests feed in faulty sources with
 * and without the permissive option, hand-built values, damaged binaries and real command lines.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ImageTools.h"
#include "UiBinary.h"
#include "UiDump.h"
#include "UiSource.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMInput.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "support/FakeInput.h"
#include "support/FakeListener.h"
#include "support/RecordingRenderer.h"
#include "support/TestSupport.h"
#include "ui/UIFormat.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidgetAP.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"
#ifdef PELNORA_SAMPLE_UI
#include "ui/UINames.h"
#endif

namespace fs = std::filesystem;

namespace {

// The outcome of compileTexts(). bytes stays empty when ok is false; diag and names are filled
// either way.
struct Compiled {
    bool ok = false;
    std::vector<uint8_t> bytes;
    uic::Diagnostics diag;
    uic::NameTable names;
};

// Compiles YAML texts given as (file name, text) pairs.
Compiled compileTexts(const std::vector<std::pair<std::string, std::string>>& files, bool permissive = false,
                      const fs::path& base = fs::current_path())
{
    // Permissive lets through the faults that only matter at run time and reports them as
    // warnings; the validation test relies on this difference.
    uic::CompileOptions options;
    options.permissive = permissive;
    uic::SourceCompiler c(options);
    // The texts are added in list order, so where two define the same index or name, the later one
    // is reported against the earlier.
    for (const auto& [name, text] : files)
        c.addText(text, name, base);
    uic::UiFile f;
    Compiled out;
    out.ok = c.compile(f, out.names);
    // Copied after success too, because a permissive compile that passes is still checked for
    // warnings.
    out.diag = c.diagnostics();
    if (out.ok)
        out.bytes = uic::writeUiFile(f);
    return out;
}

// Compiles a folder of sources in strict mode. Errors become test failures here, and the empty
// result then also fails the caller's comparison with the expected bytes.
std::vector<uint8_t> compileDir(const fs::path& dir, const fs::path& gen = {})
{
    uic::CompileOptions options;
    options.generatedDir = gen;
    uic::SourceCompiler c(options);
    for (const fs::path& p : uic::sourceFiles(dir))
        c.addFile(p);
    uic::UiFile f;
    uic::NameTable names;
    bool ok = c.compile(f, names);
    for (const std::string& e : c.diagnostics().errors)
        ADD_FAILURE() << e;
    return ok ? uic::writeUiFile(f) : std::vector<uint8_t>{};
}

// Dumps the bytes and compiles the dump again.
std::vector<uint8_t> dumpAndRecompile(const std::vector<uint8_t>& bytes, const std::string& tag)
{
    // The tag names the folder, so each caller passes a different one to keep its dump apart.
    fs::path dir = testsupport::freshDir(tag);
    // Parse, dump, then compile: a value lost in any of the three steps shows up as a difference
    // in the final bytes.
    uic::dumpUiFile(uic::parseUiFile(bytes), dir);
    return compileDir(dir);
}

// A file that cannot be opened gives an empty vector, so callers test for emptiness before they
// use the bytes.
std::vector<uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The write callback for libpng. The io pointer is the vector passed to png_set_write_fn, and the
// data arrives in pieces, so each call must append.
void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// There is nothing to flush in a vector, but passing null instead would select libpng's default,
// which treats the io pointer as a FILE.
void noFlush(png_structp) {}

// A 2 x 2 PNG of the given colour type and bit depth.
std::vector<uint8_t> pngOf(int colourType, int depth)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where the write structures are released and an
    // empty picture is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, 2, 2, depth, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    int channels = colourType == PNG_COLOR_TYPE_RGBA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // One row of two pixels. RGB at 16 bits takes 2 * 3 * 2 = 12 bytes and grey at 8 bits takes 2.
    // The depth must be a multiple of 8, or the division would round the size down.
    std::vector<uint8_t> row(static_cast<size_t>(2 * channels * (depth / 8)), 0x80);
    png_write_row(png, row.data());
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A 4 x 4 JPEG of 1 or 3 components.
std::vector<uint8_t> jpegOf(int components)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report an error. The standard handler ends the process on a fatal error, so
    // there is no failure path here.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size zero, libjpeg allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = 4;
    c.image_height = 4;
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults are derived from in_color_space, so that field has to be set first.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(4 * components), 0x70);
    // jpeg_write_scanlines advances next_scanline, which ends the loop after four rows.
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    // The pointer and the size are final only once jpeg_finish_compress has run, so the copy is
    // made after it.
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress does not release the output buffer, so it is freed separately, after
    // the copy.
    std::free(mem);
    return out;
}

// Loads compiled bytes with the engine's own reader and supplies a recording renderer and a fake
// input, so no window is needed.
class Uic : public ::testing::Test {
protected:
    std::unique_ptr<UIResourceSet> load(const std::vector<uint8_t>& bytes)
    {
        // The reader works on a pointer into these bytes, so they are kept in the fixture rather
        // than in a local. A second load in the same test replaces them.
        data = bytes;
        auto set = std::make_unique<UIResourceSet>();
        QMByteBuffer in(data.data(), 0, static_cast<int32_t>(data.size()));
        // A failed load is recorded but does not stop the test; the caller still gets the set.
        EXPECT_TRUE(set->load(in));
        return set;
    }
    RecordingRenderer gfx;
    FakeInput input;
    std::vector<uint8_t> data;
};

// One entry of every widget kind, every event command and every key variant.
const char* const kEverything = R"(
strings:
  - {index: 0, text: ""}
  - {index: 2, name: S_HELLO, text: "Hé [B]there[b]"}
images:
  - {index: 0, name: I_PAGE, generate: {width: 256, height: 256, fill: 0xFFFFFFFF}}
  - {index: 1, name: I_A, generate: {width: 8, height: 4, fill: 0xFF00FF00, checker: 0xFF0000FF, cell: 2}}
  - {index: 3, name: I_B, recolour: I_A, matrix: [0, 1, 0, 1, 0, 0, 0, 0, 2.5]}
rects:
  - {index: 0, name: R_A, rect: [1, 2, 3, 4]}
  - {index: 2, name: R_B, rect: [-5, 6, 7, 32767]}
fonts:
  - index: 1
    name: F_BODY
    lineHeight: 20
    pages: [I_PAGE]
    blocks:
      - {hi: 0, glyphs: [[32, -1, 5, 0, 0, 0, 0, 0, 0], [72, 0, 10, 1, 2, 3, 4, 9, 16]]}
      - {hi: 1, glyphs: [[0, 0, 7, 0, 0, 20, 0, 6, 16]]}
trees:
  - index: 0
    name: T_PLACEHOLDER_NEXT
    root: {id: 500, rect: [0, 0, 10, 10]}
  - index: 2
    name: T_MAIN
    root:
      id: 1000
      name: W_ROOT
      rect: [0, 0, 800, 600]
      children:
        - {id: 1001, name: W_IMAGE, kind: image, rect: [1, 2, 3, 4], image: I_A, source: R_B}
        - {id: 1002, name: W_FILL, kind: colour, rect: [0, 0, 5, 5], colour: 0x11223344}
        - {id: 1003, name: W_TEXT, kind: text, rect: [0, 0, 50, 20], text: "[#F00F]Hi", font: F_BODY, flags: 0x1, scale: 0.5}
        - id: 1004
          name: W_WOBBLE
          kind: text
          rect: [0, 0, 50, 20]
          text: "Hi"
          font: F_BODY
          wobble: {amplitude: 3, period: 250}
        - {id: 1005, name: W_MAP3, kind: imagemap, rect: [0, 0, 5, 5], normal: [I_A, I_B], hover: [I_A, none], disabled: [none, I_B]}
        - {id: 1006, name: W_SCALE, kind: scale, rect: [10, 10, 100, 100], children: [{id: 1007, rect: [0, 0, 1, 1]}]}
        - {id: 1008, name: W_SHAPE, kind: shape, rect: [0, 0, 5, 5], shape: ellipse, shapeFlags: 2, lineWidth: 3, colour: 0x80FF0000}
        - {id: 1009, name: W_MAP4, kind: imagemap4, rect: [0, 0, 5, 5], normal: [I_A, I_B, R_A], pressed: [none, none, R_B]}
        - {id: 1010, name: W_TILED, kind: imagex, rect: [0, 0, 64, 64], image: none, source: R_A, flags: 0x1, scaleY: 0.25}
        - {id: 1011, name: W_LABEL, kind: label, rect: [0, 0, 200, 20], string: S_HELLO, font: F_BODY, flags: 0x1, scale: 2, colour: 0xFF102030}
        - {id: 1012, name: W_LABEL_INLINE, kind: label, rect: [0, 0, 200, 20], units: [72, 256, 72], font: F_BODY, wobble: {amplitude: 1, period: 99}}
        - id: 1013
          name: W_RECORDS
          kind: records
          rect: [0, 0, 5, 5]
          records:
            - {child: 1014, values: [1, 2, 3, 4, 5, 6, 7, 8]}
            - {child: 1014, values: [9]}
            - {child: 1015}
          children:
            - {id: 1014, rect: [0, 0, 1, 1], visible: false}
            - {id: 1015, rect: [0, 0, 1, 1], enabled: false, nohit: true, emptyCount: -1}
sequences:
  - index: 1
    name: Q_ALL
    tracks:
      - widget: W_SCALE
        anchor: 4
        keys:
          - {time: 0, x: 1, y: 2}
          - {time: 3, x: 3, y: 4, easing: 0, flags: 3, alpha: 9}
          - {time: 7, x: 5, y: 6, easing: 5, scale: 0.75, event: E_USER}
          - {time: 8, x: 7, y: 8, flags: 0, alpha: 200, scale: 2}
      - {widget: T_MAIN, anchor: 8, keys: [], emptyCount: -4}
events:
  - index: 0
    name: E_ALL
    commands:
      - image: [W_IMAGE, I_B]
      - rect: [W_TILED, R_B]
      - colour: [W_FILL, 0x0A0B0C]
      - text: [W_TEXT, "new"]
      - click: [W_IMAGE, E_USER]
      - enable: [W_RECORDS, 0]
      - clickKeep: [W_FILL, 0x7005]
      - clickClear: T_MAIN
      - user: 0x7ABC
      - run: E_USER
      - sequence: [Q_ALL, 1]
  - {index: 1, name: E_USER, commands: [{user: 42}]}
  - {index: 3, emptyCount: -3}
)";

} // namespace

// Compiles kEverything, loads it and follows its values into the engine's objects, then fires the
// event list that holds every command. The indices in the source have gaps on purpose, so the
// tables must come out one longer than the highest index given: strings 0 and 2 make a table of 3.
TEST_F(Uic, EveryKindCommandAndKeyReachesTheReader)
{
    Compiled c = compileTexts({{"everything.yaml", kEverything}});
    for (const std::string& e : c.diag.errors)
        ADD_FAILURE() << e;
    ASSERT_TRUE(c.ok);
    auto set = load(c.bytes);

    // Gaps hold placeholders at the right places.
    EXPECT_EQ(set->strings.count, 3);
    EXPECT_EQ(std::u16string(set->strings.get(1)), u"");
    EXPECT_EQ(set->images.count, 4);
    // Image 2 is not in the source. Its placeholder is one pixel wide, while image 3 takes its
    // width of 8 from the image it recolours.
    EXPECT_EQ(set->images.get(2)->width, 1);
    EXPECT_EQ(set->images.get(3)->width, 8) << "a recoloured copy of image 1";
    EXPECT_EQ(set->rects.get(1)->w, 1);
    EXPECT_EQ(set->rects.get(2)->h, 32767);
    ASSERT_NE(set->fonts.get(0), nullptr);
    EXPECT_EQ(set->widgetTrees.count, 3);
    // The placeholder for tree 1 must be invisible, so that it shows nothing if something attaches
    // it.
    EXPECT_FALSE(set->widgetTrees.get(1)->isVisible());
    EXPECT_EQ(set->sequences.get(0)->tracks.size(), 0u);
    EXPECT_EQ(set->eventLists.get(2)->count, 0);

    UIfont* font = set->fonts.get(1);
    EXPECT_EQ(font->lineHeight, 20);
    EXPECT_EQ(font->page(0), set->images.get(0));
    // A glyph row holds the low byte of the character first, then page and advance, with the
    // source position in the sixth and seventh places. For 72 the seventh value is 4.
    ASSERT_NE(font->glyph(72), nullptr);
    EXPECT_EQ(font->glyph(72)->sourceY, 4);
    // Character 256 is 0x0100: block hi 1, low byte 0, whose advance is 7.
    EXPECT_EQ(font->glyph(256)->advance, 7);

    // Looks up widgets in tree 2, T_MAIN, by the ids given in the source.
    auto w = [&](int id) { return set->findWidget(2, id); };
    auto* image = static_cast<UIwidgetI*>(w(1001));
    // static_cast checks nothing, so the type code is asserted before fields of the derived class
    // are read; with the wrong kind those reads would be meaningless.
    ASSERT_EQ(image->getType(), 10);
    EXPECT_EQ(image->sprite, set->images.get(1));
    EXPECT_EQ(image->sourceRect.x, -5);
    EXPECT_EQ(static_cast<UIwidgetC*>(w(1002))->colour, 0x11223344u);
    auto* text = static_cast<UIwidgetT*>(w(1003));
    ASSERT_EQ(text->getType(), 3);
    // The tag "[#F00F]" becomes two units, the code 0xFF10 and then the colour 0xF00F. The hex
    // escape ends before "H", which is no hex digit.
    EXPECT_EQ(std::u16string(text->text), u"\xFF10\xF00FHi");
    EXPECT_EQ(text->textFlags, UITEXT_ALIGN_CENTRE | UITEXT_SCALED) << "record flags plus scaling for scale 0.5";
    EXPECT_FLOAT_EQ(text->scale, 0.5f);
    auto* wobble = static_cast<UIwidgetHT*>(w(1004));
    ASSERT_EQ(wobble->getType(), 5);
    EXPECT_EQ(wobble->wobbleAmplitude, 3);
    EXPECT_EQ(wobble->wobblePeriod, 250);
    auto* map3 = static_cast<UIwidgetIM*>(w(1005));
    ASSERT_EQ(map3->getType(), 9);
    // An explicit "none" for hover leaves it without a replacement. Pressed is not given for this
    // widget at all, and two lines down it has taken the replacement of the normal state.
    EXPECT_EQ(map3->states[UIwidgetIM::Hover].replacement, nullptr);
    EXPECT_EQ(map3->states[UIwidgetIM::Disabled].replacement, set->images.get(3));
    EXPECT_EQ(map3->states[UIwidgetIM::Pressed].replacement, set->images.get(3));
    EXPECT_EQ(w(1006)->getType(), 6);
    EXPECT_EQ(w(1006)->countDescendants(), 1);
    auto* shape = static_cast<UIwidgetShape*>(w(1008));
    EXPECT_EQ(shape->shape, 1);
    EXPECT_EQ(shape->shapeFlags, 2);
    EXPECT_EQ(shape->lineWidth, 3);
    EXPECT_EQ(shape->colour, 0x80FF0000u);
    auto* map4 = static_cast<UIwidgetIM*>(w(1009));
    EXPECT_EQ(map4->states[UIwidgetIM::Normal].rect, set->rects.get(0));
    EXPECT_EQ(map4->states[UIwidgetIM::Pressed].replacement, set->images.get(3)) << "pressed falls back to normal";
    // The fallback works field by field: the replacement came from the normal state, but the rect
    // is the one given for pressed.
    EXPECT_EQ(map4->states[UIwidgetIM::Pressed].rect, set->rects.get(2));
    auto* tiled = static_cast<UIwidgetI*>(w(1010));
    // The source gives 0x1 and the reader sees 0x11, so the bit 0x10 is added on the way. The
    // scale left out of the source reads as 1.
    EXPECT_EQ(tiled->imageFlags, 0x11);
    EXPECT_FLOAT_EQ(tiled->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(tiled->scaleY, 0.25f);
    EXPECT_EQ(tiled->sprite, nullptr);
    auto* label = static_cast<UIwidgetT*>(w(1011));
    ASSERT_EQ(label->getType(), 3);
    // "[B]" and "[b]" become the single units 0xFF0C and 0xFF08, while the accented letter stays
    // one ordinary unit.
    EXPECT_EQ(std::u16string(label->text), u"H\u00e9 \xFF0Cthere\xFF08");
    EXPECT_EQ(label->colour, 0xFF102030u);
    EXPECT_FLOAT_EQ(label->maxScale, 2.0f);
    EXPECT_TRUE(label->textFlags & UITEXT_MARKUP);
    auto* inl = static_cast<UIwidgetHT*>(w(1012));
    ASSERT_EQ(inl->getType(), 5);
    // The text was given as the numbers 72, 256 and 72 rather than as a string, which is H, U+0100
    // and H.
    EXPECT_EQ(std::u16string(inl->text), u"H\u0100H");
    // No colour was given, so the label comes out opaque white.
    EXPECT_EQ(inl->colour, 0xFFFFFFFFu);
    auto* records = static_cast<UIwidgetAP*>(w(1013));
    ASSERT_EQ(records->recordCount(), 3);
    // Records name children by id in the file and hold pointers once loaded. The first two records
    // name 1014, so both refer to the first child; the third names 1015, its sibling.
    EXPECT_EQ(records->records[1].child, records->firstChild);
    EXPECT_EQ(records->records[1].values[0], 9);
    EXPECT_EQ(records->records[2].child, records->firstChild->nextSibling);
    EXPECT_EQ(records->records[0].values[7], 8);
    EXPECT_EQ(w(1014)->flags, 0);
    // The flags are compared as a whole, so a stray extra bit fails as well as a missing one.
    EXPECT_EQ(w(1015)->flags, UIwidget::FlagVisible | UIwidget::FlagNoHit);

    UISequence* seq = set->sequences.get(1);
    ASSERT_EQ(seq->tracks.size(), 2u);
    const UISequenceTrack& t = seq->tracks[0];
    EXPECT_EQ(t.widget, w(1006));
    EXPECT_EQ(t.anchor, 4);
    // Only two of the four keys give a scale, and that is enough to mark the whole track as
    // scaled.
    EXPECT_TRUE(t.hasScale);
    ASSERT_EQ(t.keys.size(), 4u);
    EXPECT_EQ(t.keys[1].alpha, 9);
    EXPECT_EQ(t.keys[1].flags, 3);
    EXPECT_EQ(t.keys[1].easing, 0);
    EXPECT_FLOAT_EQ(t.keys[2].scale, 0.75f);
    // This key gives a scale but no alpha, which then reads as 255, fully opaque.
    EXPECT_EQ(t.keys[2].alpha, 255);
    EXPECT_EQ(t.keys[2].eventList, 1);
    EXPECT_EQ(t.keys[3].alpha, 200);
    EXPECT_FLOAT_EQ(t.keys[3].scale, 2.0f);
    EXPECT_EQ(t.keys[3].flags, 0);
    // A track may name a tree instead of a widget; it then refers to the root of that tree.
    EXPECT_EQ(seq->tracks[1].widget, set->widgetTrees.get(2));
    EXPECT_TRUE(seq->tracks[1].keys.empty());
    // The last key is at time 8 and the length comes out as 9, one past it.
    EXPECT_EQ(seq->length, 9);

    UIeventList* all = set->eventLists.get(0);
    ASSERT_EQ(all->count, 11);
    // The type codes in the order the commands are written in the source, from image to sequence.
    // The order matters because a list runs from front to back.
    const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 0x1000, 0x1001, 0x2000};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(all->commands[i]->getType(), codes[i]);

    // Fired, the commands reach their widgets.
    FakeListener listener;
    // The player and the context point at each other, so one has to be built first. The player
    // starts without a context and gets it before the list is fired.
    UISequencePlayer player(nullptr);
    UIcontext ctx{&listener, &player, set.get()};
    player.context = &ctx;
    all->fire(ctx);
    EXPECT_EQ(image->sprite, set->images.get(3));
    EXPECT_EQ(tiled->sourceRect.h, 32767);
    // The source gives 0x0A0B0C without an alpha byte, and the widget receives it with the top
    // byte set to 0xFF.
    EXPECT_EQ(static_cast<UIwidgetC*>(w(1002))->colour, 0xFF0A0B0Cu);
    EXPECT_EQ(std::u16string(text->text), u"new");
    // The enable command targets W_RECORDS, and 1014 is its child, so the state is read one level
    // below the target.
    EXPECT_FALSE(w(1014)->isEnabled());
    EXPECT_EQ(w(1002)->clickId, -1) << "cleared by the last click command";
    // 0x7ABC comes from the list itself and 42 from the list it runs. The key that also names
    // E_USER sits at time 7 and adds nothing, since the player has not been advanced.
    EXPECT_EQ(listener.ids, (std::vector<int>{0x7ABC, 42}));
    EXPECT_TRUE(player.isRunning(seq));

    // The same bytes come back through the dump.
    EXPECT_EQ(dumpAndRecompile(c.bytes, "uic-everything"), c.bytes);
    // Leaves out the YAML step, so a failure here but not above, or the reverse, tells the binary
    // code apart from the dumper.
    EXPECT_EQ(uic::writeUiFile(uic::parseUiFile(c.bytes)), c.bytes);

    // And the names header lists what the source named.
    EXPECT_EQ(c.names.tables["wid"]["W_LABEL"], 1011);
    // The tables are keyed by kind and then by name; the kinds, such as "wid", are also the
    // namespaces of the generated header.
    EXPECT_EQ(c.names.tables["tree"]["T_MAIN"], 2);
    std::string header = uic::namesHeader(c.names);
    EXPECT_NE(header.find("constexpr int E_USER = 1;"), std::string::npos);
    EXPECT_NE(header.find("namespace wid {"), std::string::npos);
}

#ifdef PELNORA_SAMPLE_UI
// Runs the sample layout through the same steps and then plays it: the built file must equal a
// fresh compile of its sources, survive the dump, and react to a click as a running screen would.
TEST_F(Uic, TheSampleLayoutLoadsArmsItsButtonAndRoundTrips)
{
    std::vector<uint8_t> bytes = readFile(PELNORA_SAMPLE_UI);
    ASSERT_FALSE(bytes.empty());
    auto set = load(bytes);
    EXPECT_EQ(compileDir(testsupport::sourcePath("assets/ui"), PELNORA_SAMPLE_UI_GEN), bytes);
    EXPECT_EQ(dumpAndRecompile(bytes, "uic-sample"), bytes);

    // Every engine widget kind is in it.
    std::vector<int> types;
    // std::function is used because the walk calls itself by name, which a lambda stored in an
    // auto variable could not do.
    std::function<void(UIwidget*)> walk = [&](UIwidget* w) {
        types.push_back(w->getType());
        for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
            walk(c);
    };
    for (int i = 0; i < set->widgetTrees.count; ++i)
        walk(set->widgetTrees.get(i));
    for (int type : {0, 1, 3, 5, 6, 7, 9, 10, 11})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << "type " << type;

    // The front entrance attaches the scene and arms the signs; clicking a
    // sign tells the listener the event of the list its click id names.
    UIwidget root(UIrect{0, 0, 800, 600});
    // A global pointer to a local object, so it must be cleared before this test returns.
    uiMainRoot = &root;
    FakeListener listener;
    // The context and the player refer to each other, so the player is filled in after both exist.
    // Both links must be set before the sequence starts.
    UIcontext ctx{&listener, nullptr, set.get()};
    UISequencePlayer player(&ctx);
    ctx.sequencePlayer = &player;
    player.root = &root;
    UIwidget* sign = set->widgetTrees.findWidget(uires::wid::W_SIGN_SMOOTHIE);
    ASSERT_NE(sign, nullptr);
    // The sign is not clickable at first, which proves that the click id found later was set by
    // the sequence.
    EXPECT_EQ(sign->clickId, -1);
    player.startNow(set->sequences.get(uires::seq::SEQ_FRONT_ENTER));
    // Sixty-three steps of 16 advance the time by 1008 in all. The arming event must have fired by
    // then.
    for (int t = 0; t < 1000; t += 16) {
        player.advance(16);
        root.update(16);
    }
    EXPECT_EQ(sign->clickId, uires::evl::EVL_FRONT_SMOOTHIE_MAP);
    // The point is 5 to the right of and below the sign's top-left corner on screen, so the hit
    // test has to find the sign through its parents.
    EXPECT_EQ(root.click(UIpoint{static_cast<int>(sign->absX) + 5, static_cast<int>(sign->absY) + 5}, ctx),
              uires::evl::EVL_FRONT_SMOOTHIE_MAP);
    EXPECT_EQ(listener.ids, (std::vector<int>{uires::evl::EVL_FRONT_SMOOTHIE_MAP}));
    root.draw(&gfx);
    EXPECT_GT(gfx.count("drawSpriteCoordsColour"), 0);
    // The attached trees came from the resource set, which still holds them, so they are taken off
    // the local root before it goes out of scope.
    player.stopAll();
    while (root.firstChild)
        root.removeChild(root.firstChild);
    uiMainRoot = nullptr;
}

#endif

// Adds one faulty text at a time to a correct base and checks the message. Every case that must
// fail is compiled twice, strict and permissive, to tell hard errors from silent traps.
TEST_F(Uic, ValidationNamesTheFileAndTheEntry)
{
    // Uses only the low indices, so that the faulty texts can add entries from index 1 or 2
    // upwards without an unwanted clash.
    const std::string base = R"(
strings: [{index: 0, text: ""}, {index: 1, name: S_ONE, text: "one"}]
images: [{index: 0, name: I_A, generate: {width: 4, height: 4}}]
rects: [{index: 0, name: R_A, rect: [0, 0, 4, 4]}]
fonts: [{index: 0, name: F_A, lineHeight: 10, pages: [I_A], blocks: [{hi: 0, glyphs: [[65, 0, 4, 0, 0, 0, 0, 4, 4]]}]}]
trees:
  - {index: 0, name: T_A, root: {id: 100, name: W_A, children: [{id: 101, name: W_IMG, kind: image, image: I_A, source: R_A}, {id: 102, name: W_TEXT, kind: label, string: S_ONE, font: F_A}]}}
events: [{index: 0, name: E_A, commands: [{user: 1}]}]
)";
    // An empty message marks a text that must compile without errors; entry and trap are then not
    // looked at.
    struct Case {
        const char* name;
        std::string bad;     // the broken file's text
        const char* message; // expected in the error
        const char* entry;   // the entry named in the message
        bool trap;           // only a silent trap: a warning when permissive
    };
    // Some faults need the base to be understood. The glyph outside its page starts at x 2 and is
    // 3 wide, reaching 5 on a picture 4 wide. W_LOW has id 1 while trees 0 and 1 make the tree
    // count 2, so its id could be mistaken for a tree. A label showing string 0 is refused even
    // when permissive, but one showing the missing string 7 is only a trap.
    const Case cases[] = {
        {"duplicate index", "strings: [{index: 1, text: x}]", "index already given in base.yaml", "string 1", false},
        {"duplicate name", "rects: [{index: 5, name: R_A, rect: [0, 0, 1, 1]}]", "already used in base.yaml", "rect 5",
         false},
        {"index too large", "strings: [{index: 32767, text: x}]", "outside 0..32766", "strings entry 0", false},
        {"not an identifier", "strings: [{index: 3, name: 3x, text: x}]", "not a C++ identifier", "string 3", false},
        {"recolour forward", "images: [{index: 1, recolour: 2}, {index: 2, generate: {}}]",
         "must name an earlier image", "image 1", false},
        {"grey PNG", "images: [{index: 1, file: grey.png}]", "plain greyscale PNG", "image 1", false},
        {"16-bit PNG", "images: [{index: 1, file: deep.png}]", "16-bit", "image 1", false},
        {"not a picture", "images: [{index: 1, file: junk.png}]", "neither a PNG nor a JPEG", "image 1", false},
        {"grey JPEG", "images: [{index: 1, file: grey.jpg}]", "must have 3 components", "image 1", false},
        {"colour JPEG and tagged PNG", "images: [{index: 1, file: colour.jpg}, {index: 2, file: tagged.bin}]", "", "",
         false},
        {"missing file", "images: [{index: 1, file: nowhere.png}]", "cannot read", "image 1", false},
        {"missing source rect", "trees: [{index: 1, root: {id: 200, kind: image, image: I_A, source: 9}}]",
         "source rect 9 does not exist", "tree 1", false},
        {"records out of child order",
         "trees: [{index: 1, root: {id: 200, kind: records, records: [{child: 7}, {child: 5}], "
         "children: [{id: 5}, {id: 7}]}}]",
         "not a direct child", "tree 1", false},
        {"unknown kind", "trees: [{index: 1, root: {id: 200, kind: 11}}]", "unknown widget kind", "tree 1", false},
        {"font without blocks", "fonts: [{index: 1, lineHeight: 5, blocks: []}]", "1 to 256 glyph blocks", "font 1",
         false},
        {"glyph source beyond 255",
         "fonts: [{index: 1, lineHeight: 5, blocks: [{hi: 0, glyphs: [[65, 0, 1, 0, 0, 300, 0, 1, 1]]}]}]",
         "srcX 300 is outside 0..255", "font 1", false},
        {"glyph on a missing page",
         "fonts: [{index: 1, lineHeight: 5, pages: [I_A], blocks: [{hi: 0, glyphs: [[65, 1, 1, 0, 0, 0, 0, 1, 1]]}]}]",
         "on page 1 of a font with 1 pages", "font 1", true},
        {"glyph outside its page",
         "fonts: [{index: 1, lineHeight: 5, pages: [I_A], blocks: [{hi: 0, glyphs: [[65, 0, 1, 0, 0, 2, 0, 3, 1]]}]}]",
         "reaches outside its page", "font 1", true},
        {"label of string 0", "trees: [{index: 1, root: {id: 200, kind: label, string: 0, font: F_A}}]",
         "string 0 cannot be shown", "tree 1", false},
        {"label of a missing string", "trees: [{index: 1, root: {id: 200, kind: label, string: 7, font: F_A}}]",
         "string 7 does not exist", "tree 1", true},
        {"a font tag ending the text", "trees: [{index: 1, root: {id: 200, kind: text, text: \"a[f]b\", font: F_A}}]",
         "ends the text", "tree 1", true},
        {"named widget below the tree count", "trees: [{index: 1, root: {id: 1, name: W_LOW}}]",
         "at least the tree count 2", "W_LOW", true},
        {"duplicate widget ids", "trees: [{index: 1, root: {id: 101, name: W_TWIN}}]", "used by another widget",
         "W_TWIN", true},
        {"widget looked up below the tree count",
         "trees: [{index: 5, root: {id: 3, children: [{id: 300}]}}]\n"
         "sequences: [{index: 0, tracks: [{widget: 300, keys: []}]}]\n"
         "events: [{index: 1, commands: [{enable: [W_A, 1]}, {click: [5, E_A]}]}]",
         "", "", false},
        {"track of a placeholder tree",
         "sequences: [{index: 0, tracks: [{widget: 1, keys: []}]}]\n"
         "trees: [{index: 2, root: {id: 900}}]",
         "tree 1 is only a placeholder", "sequence 0", false},
        {"track of a missing widget", "sequences: [{index: 0, tracks: [{widget: 4242, keys: []}]}]", "is in no tree",
         "sequence 0", false},
        {"key times not ascending", "sequences: [{index: 0, tracks: [{widget: W_A, keys: [{time: 5}, {time: 5}]}]}]",
         "key times must ascend", "sequence 0 track 0", true},
        {"key firing a missing list", "sequences: [{index: 0, tracks: [{widget: W_A, keys: [{time: 5, event: 9}]}]}]",
         "event list 9, which does not exist", "sequence 0", true},
        {"event on a missing widget", "events: [{index: 1, commands: [{enable: [4242, 0]}]}]", "is in no tree",
         "event list 1 command 0", true},
        {"event on the wrong kind", "events: [{index: 1, commands: [{colour: [W_IMG, 0x102030]}]}]",
         "acts on colour widgets", "event list 1 command 0", true},
        {"text on a wobbling label",
         "trees: [{index: 1, root: {id: 200, name: W_WOB, kind: text, text: x, font: F_A, wobble: {}}}]\n"
         "events: [{index: 1, commands: [{text: [W_WOB, y]}]}]",
         "acts on plain text widgets", "event list 1 command 0", true},
        {"set-rect naming no rect", "events: [{index: 1, commands: [{rect: [W_IMG, 4]}]}]", "rect 4 does not exist",
         "event list 1", false},
        {"click id naming no list", "events: [{index: 1, commands: [{click: [W_IMG, 77]}]}]",
         "click id 77 names no event list", "event list 1 command 0", true},
        {"cycle of lists", "events: [{index: 3, commands: [{run: 4}]}, {index: 4, commands: [{user: 2}, {run: 3}]}]",
         "cycle: 3 -> 4 -> 3", "event list 3", true},
        {"unknown command", "events: [{index: 1, commands: [{explode: 1}]}]", "unknown command 'explode'",
         "event list 1", false},
        {"missing sequence", "events: [{index: 1, commands: [{sequence: [9, 0]}]}]",
         "starts sequence 9, which does not exist", "event list 1 command 0", true},
        {"not YAML", "strings: [", "not valid YAML", "bad.yaml", false},
        {"unknown field", "rects: [{index: 4, rect: [0, 0, 1, 1], colour: 3}]", "unknown field 'colour'", "rect 4",
         false},
    };
    // The base folder for the "file:" entries in the cases, so the pictures have to be written
    // before anything is compiled.
    fs::path dir = testsupport::freshDir("uic-validate");
    auto writeFile = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // Each picture breaks a single rule, apart from colour.jpg and tagged.bin, which must be
    // accepted. nowhere.png is deliberately not written.
    writeFile("grey.png", pngOf(PNG_COLOR_TYPE_GRAY, 8));
    writeFile("deep.png", pngOf(PNG_COLOR_TYPE_RGB, 16));
    writeFile("junk.png", std::vector<uint8_t>(40, 'x'));
    writeFile("grey.jpg", jpegOf(1));
    writeFile("colour.jpg", jpegOf(3));
    std::vector<uint8_t> tagged = {'I', 'M', 'G', 0};
    std::vector<uint8_t> png = pngOf(PNG_COLOR_TYPE_RGB, 8);
    // A good PNG behind four extra bytes, so its signature is not at the start of the file.
    tagged.insert(tagged.end(), png.begin(), png.end());
    writeFile("tagged.bin", tagged);

    // The base must compile on its own, or the errors below could not be blamed on the faulty
    // text.
    Compiled good = compileTexts({{"base.yaml", base}}, false, dir);
    for (const std::string& e : good.diag.errors)
        ADD_FAILURE() << e;
    ASSERT_TRUE(good.ok);

    for (const Case& c : cases) {
        // The checks are shared by all rows, so a failure needs the case's name to be traceable.
        SCOPED_TRACE(c.name);
        Compiled strict = compileTexts({{"base.yaml", base}, {"bad.yaml", c.bad}}, false, dir);
        if (!*c.message) {
            // Cases that must pass.
            for (const std::string& e : strict.diag.errors)
                ADD_FAILURE() << e;
            continue;
        }
        // A fatal check inside the loop: if a faulty text compiles, the test ends here and later
        // rows are not tried.
        ASSERT_FALSE(strict.ok);
        // Message, entry and a file name must occur in the same error. Other errors may stand
        // beside it, since one fault can cause several.
        bool found = false;
        for (const std::string& e : strict.diag.errors)
            found = found || (e.find(c.message) != std::string::npos && e.find(c.entry) != std::string::npos &&
                              (e.find("bad.yaml") != std::string::npos || e.find("base.yaml") != std::string::npos));
        EXPECT_TRUE(found) << (strict.diag.errors.empty() ? std::string("no error") : strict.diag.errors[0]);

        Compiled lenient = compileTexts({{"base.yaml", base}, {"bad.yaml", c.bad}}, true, dir);
        // Works both ways: a trap must pass when permissive, and a hard error must still be
        // refused.
        EXPECT_EQ(lenient.ok, c.trap) << "only silent traps pass when permissive";
        if (c.trap) {
            EXPECT_FALSE(lenient.diag.warnings.empty());
        }
    }

    // The only tree's root is wrong, and a sequence still looks it up.
    Compiled broken = compileTexts({{"broken.yaml", "trees: [{index: 0, root: {id: 200, kind: colour, colour: zz}}]\n"
                                                    "sequences: [{index: 0, tracks: [{widget: 0, keys: []}]}]"}});
    EXPECT_FALSE(broken.ok);
    ASSERT_FALSE(broken.diag.errors.empty());
    // The first error must be the real cause, the bad colour, and not the sequence that refers to
    // the tree which failed because of it.
    EXPECT_NE(broken.diag.errors[0].find("broken.yaml: tree 0: root (id 200): colour must be a number"),
              std::string::npos)
        << broken.diag.errors[0];
}

// Values a hand-made source rarely holds, in a file made elsewhere.
TEST(UicDump, OddValuesComeBackBitForBit)
{
    // Copies the bits instead of converting the number, which allows NaNs with a chosen payload
    // and does not break the aliasing rules.
    auto bitsOf = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    };
    uic::UiFile f;
    // Noncharacters, which the YAML writer would replace, and a plain text.
    for (const char16_t* s : {u"n\uFDD8", u"\xD83F\xDFFE", u"a\uFFFDb"}) {
        // The pair D83F DFFE encodes U+1FFFE, a noncharacter outside the basic plane. The third
        // text holds the replacement character itself, which must stay what it is.
        uic::StringEntry e;
        e.units = s;
        f.strings.push_back(e);
    }
    // An embedded picture marked by another negative value than -1.
    uic::ImageEntry img;
    img.ref = -4;
    img.bytes = uic::placeholderPng();
    f.images.push_back(img);
    // The tree's root refers to rect 0, so one has to exist for the dump to compile again.
    f.rects.push_back(uic::RectEntry{});
    uic::TreeEntry t;
    t.root.kindFlags = 0xC0 | uiformat::KindImageEx;
    t.root.rect = 0;
    t.root.imageFlags = uiformat::kImageScaleX | uiformat::kImageScaleY;
    t.root.scaleX = bitsOf(0x00000001u); // the smallest subnormal
    // Negative zero equals zero in a float comparison, so only the comparison of bytes at the end
    // can notice a lost sign.
    t.root.scaleY = -0.0f;
    f.trees.push_back(t);
    uic::SequenceEntry s;
    uic::Track track;
    // In order: the negative subnormal furthest from zero, a NaN with a payload, positive
    // infinity, and the next float above 1.
    for (uint32_t b : {0x807FFFFFu, 0x7FC00001u, 0x7F800000u, 0x3F800001u}) {
        uic::Key k;
        // The size before the push gives the times 0, 1, 2 and 3. They have to ascend, because the
        // dump is compiled again in strict mode.
        k.time = static_cast<int16_t>(track.keys.size());
        k.flags = 1 | uiformat::kKeyScale;
        k.scale = bitsOf(b);
        track.keys.push_back(k);
    }
    s.tracks.push_back(track);
    f.sequences.push_back(s);
    std::vector<uint8_t> bytes = uic::writeUiFile(f);
    // The files are compared, not the floats, since a NaN is not equal even to itself.
    EXPECT_EQ(dumpAndRecompile(bytes, "uic-floats"), bytes);
}

TEST(UicBinary, DamagedFilesDoNotParse)
{
    // Fourteen zero bytes are a complete file with nothing in it: a two-byte count of zero for
    // each of the seven tables. One byte more or one byte less must be refused.
    std::vector<uint8_t> empty(14, 0);
    EXPECT_NO_THROW(uic::parseUiFile(empty));
    std::vector<uint8_t> trailing = empty;
    trailing.push_back(0);
    EXPECT_THROW(uic::parseUiFile(trailing), uic::ParseError);
    EXPECT_THROW(uic::parseUiFile(std::vector<uint8_t>(13, 0)), uic::ParseError);
    // Read low byte first, this is the count 0x8000, which is negative as a signed 16-bit number.
    std::vector<uint8_t> bigCount = {0, 0x80};
    EXPECT_THROW(uic::parseUiFile(bigCount), uic::ParseError);
    // One image whose length runs past the end.
    std::vector<uint8_t> longImage = {0, 0, 1, 0, 0xFF, 0xFF, 0x10, 0, 0, 0, 1, 2, 3};
    // The image claims 0x10 = 16 bytes but only three follow. The exception is caught by hand
    // because its text has to name the image, which EXPECT_THROW does not check.
    try {
        uic::parseUiFile(longImage);
        ADD_FAILURE() << "parsed";
    } catch (uic::ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("image 0"), std::string::npos) << e.what();
    }
}

#ifdef UIC_EXE
// Runs the real program through the shell, first with unusable arguments, then with a faulty
// folder, and last with a correct one that is compiled and dumped.
TEST(UicTool, CommandLine)
{
    fs::path dir = testsupport::freshDir("uic-cli");
    std::string uic = UIC_EXE;
    EXPECT_EQ(WEXITSTATUS(std::system((uic + " 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((uic + " compile 2>/dev/null").c_str())), 2);
    {
        // The temporary streams close at the end of each statement, so both files are complete
        // before the tool reads them. bad.yml gives string 0 a second time, and its different
        // extension must be picked up too.
        std::ofstream(dir / "a.yaml")
            << "strings: [{index: 0, text: hi}]\nrects: [{index: 2, name: R, rect: [0, 0, 1, 1]}]\n";
        std::ofstream(dir / "bad.yml") << "strings: [{index: 0, text: twice}]\n";
    }
    // The log and the outputs go into the folder being compiled, so the successful run also shows
    // that the tool ignores files that are not sources.
    std::string out = (dir / "ui.uie").string(), header = (dir / "names.h").string(), log = (dir / "log").string();
    EXPECT_EQ(WEXITSTATUS(std::system((uic + " compile -o " + out + " " + dir.string() + " 2>" + log).c_str())), 1);
    std::ifstream logIn(log);
    std::string logText((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(logText.find("bad.yml: string 0: index already given in"), std::string::npos) << logText;
    // With the duplicate gone, the same folder must compile, so the failure before came from that
    // file alone.
    fs::remove(dir / "bad.yml");
    ASSERT_EQ(
        WEXITSTATUS(std::system((uic + " compile --header " + header + " -o " + out + " " + dir.string()).c_str())), 0);
    std::vector<uint8_t> bytes = readFile(out);
    ASSERT_FALSE(bytes.empty());
    // The string table takes 8 bytes, a count, a length and two 16-bit units for "hi", and the
    // image count takes 2 more, which puts the rect count at offset 10. Only rect 2 is given, so 0
    // and 1 are filled in.
    EXPECT_EQ(bytes[10], 3) << "three rects, two of them placeholders";
    EXPECT_NE(readFile(header).size(), 0u);
    fs::path dumped = dir / "dump";
    ASSERT_EQ(WEXITSTATUS(std::system((uic + " dump " + out + " -o " + dumped.string()).c_str())), 0);
    EXPECT_TRUE(fs::exists(dumped / "ui.yaml"));
}
#endif
