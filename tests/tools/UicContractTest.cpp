// The layout contract: every kind of rule refuses a layout that breaks it,
// naming the entry's file, the entry and the rule; and the preview draws a
// tree through the software device.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Preview.h"
#include "UiBinary.h"
#include "UiSource.h"
#include "render/ImageDecode.h"

namespace fs = std::filesystem;

namespace {

// A small layout every case starts from: two strings, two pictures, a tile
// tree of one column and two rows, a scaling holder, a panel with a door that
// a list arms, and a sequence that shows the panel.
const char* const kBase = R"(
strings: [{index: 0, text: ""}, {index: 1, name: S_SEP, text: ","}, {index: 2, name: S_COMBO, text: "x%d!"}]
images:
  - {index: 0, name: I_SHEET, generate: {width: 72, height: 72}}
  - {index: 1, name: I_LOGO, generate: {width: 4, height: 4}}
  - {index: 2, name: I_BAND, generate: {width: 64, height: 16}}
rects:
  - {index: 0, name: R_TOP, rect: [0, 0, 72, 36]}
  - {index: 1, name: R_BOTTOM, rect: [0, 36, 72, 36]}
  - {index: 2, name: R_BAND, rect: [0, 0, 64, 8]}
fonts: [{index: 0, name: F, lineHeight: 10, pages: [I_SHEET], blocks: [{hi: 0, glyphs: [[65, 0, 8, 0, 0, 0, 0, 8, 8]]}]}]
trees:
  - index: 1
    name: T_TILE
    root:
      rect: [0, 0, 72, 72]
      children:
        - rect: [0, 0, 72, 72]
          children:
            - {rect: [0, 36, 72, 36], children: [{kind: image, rect: [0, 0, 72, 36], image: I_SHEET, source: R_BOTTOM}]}
            - {rect: [0, 0, 72, 36], children: [{kind: image, rect: [0, 0, 72, 36], image: I_SHEET, source: R_TOP}]}
  - {index: 2, name: T_HOLDER, root: {kind: scale, rect: [0, 0, 800, 600]}}
  - index: 3
    name: T_PANEL
    root:
      rect: [100, 100, 200, 100]
      children:
        - id: 1000
          name: W_DOOR
          rect: [10, 10, 50, 50]
          children: [{id: 1001, name: W_KNOB, rect: [0, 0, 10, 10]}]
        - {id: 1002, name: W_LABEL, kind: text, rect: [0, 60, 200, 30], text: "A", font: F}
  - {index: 4, name: T_DRAWN, root: {rect: [0, 0, 10, 10]}}
sequences:
  - index: 0
    name: Q_SHOW
    tracks: [{widget: T_PANEL, keys: [{time: 0, x: 100, y: 100}, {time: 5, x: 100, y: 100, event: E_ARM}]}]
events:
  - {index: 0, name: E_ARM, commands: [{clickKeep: [W_DOOR, E_OPEN]}]}
  - {index: 1, name: E_OPEN, commands: [{user: 1}]}
)";

// What one compile gave: bytes is filled only when ok is true, and errors holds the compiler's
// messages in their order.
struct Result {
    bool ok;
    std::vector<std::string> errors;
    std::vector<uint8_t> bytes;
};

// Compiles kBase together with optional extra layout and optional rules. Each part is added under
// its own file name, so an error shows whether the entry lives in layout.yaml, extra.yaml or
// rules.yaml. The contract text is placed below a "contract:" key, so its items must be indented
// list items.
Result compile(const std::string& contract, const std::string& extra = "")
{
    uic::SourceCompiler c(uic::CompileOptions{});
    c.addText(kBase, "layout.yaml", fs::current_path());
    // An empty text is not added at all. Extra layout may repeat a section such as "trees:"
    // because it is a separate source, but its entries need indices that kBase leaves free.
    if (!extra.empty())
        c.addText(extra, "extra.yaml", fs::current_path());
    if (!contract.empty())
        c.addText("contract:\n" + contract, "rules.yaml", fs::current_path());
    uic::UiFile f;
    uic::NameTable names;
    Result r;
    r.ok = c.compile(f, names);
    r.errors = c.diagnostics().errors;
    if (r.ok)
        r.bytes = uic::writeUiFile(f);
    return r;
}

// The counterpart of the Broken cases: rules that kBase keeps, so a check that refuses too much
// shows up here. Some sit right at their limit. The layout counts 5 trees, since indices 1 to 4
// are given and the gap at 0 counts too, and "x%d!" is exactly 4 units long. W_DOOR may be armed
// itself under soleClickable; it is its descendants that may not be.
TEST(UicContract, AKeptContractCompiles)
{
    Result r = compile(R"(
  - {layout: true, trees: [5, 10]}
  - {string: S_SEP, nonEmpty: true}
  - {string: S_COMBO, format: "%d", noTags: true, maxUnits: 4}
  - {image: I_LOGO, unreferenced: true}
  - {image: I_BAND, wraps: true}
  - {rect: R_BAND, spans: I_BAND, in: I_BAND}
  - {tree: T_TILE, tile: [1, 2, I_SHEET]}
  - {tree: T_HOLDER, type: S}
  - {tree: T_DRAWN, neverAttached: true}
  - {widget: W_DOOR, minChildren: 1, soleClickable: true, chain: 1}
  - {widget: W_LABEL, type: T}
  - {event: E_OPEN, sends: 1}
  - {sequence: Q_SHOW, tracks: T_PANEL}
)");
    // Printing each message first tells which rule was refused, which the bare flag below would
    // not.
    for (const std::string& e : r.errors)
        ADD_FAILURE() << e;
    EXPECT_TRUE(r.ok);
}

// One broken rule and the single error expected for it. The strings must not be null, because
// compile() turns rule and extra into std::string; an empty extra means kBase is enough.
struct Case {
    const char* what;
    const char* rule;
    const char* extra;   // more layout, if the case needs it
    const char* message; // the part of the error that states the rule
    const char* where;   // where the error says the entry lives
};

// Holds no state of its own. It only carries the Case, so that each row of the table runs and
// fails as a separate test.
class Broken : public ::testing::TestWithParam<Case> {};

TEST_P(Broken, IsRefusedNamingTheFileTheEntryAndTheRule)
{
    const Case& c = GetParam();
    Result r = compile(c.rule, c.extra);
    ASSERT_FALSE(r.ok) << c.what;
    // Exactly one error is wanted, so the extra layout of a case must be valid apart from the rule
    // it breaks, and one broken rule must not set off further messages.
    ASSERT_EQ(r.errors.size(), 1u) << c.what << ": " << r.errors[0];
    EXPECT_NE(r.errors[0].find(c.message), std::string::npos) << r.errors[0];
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The expected text may stop early: "layout.yaml: image 1" also accepts a message that
    // goes on with the entry's name.
    EXPECT_EQ(r.errors[0].rfind(c.where, 0), 0u) << r.errors[0];
    // The start of the message says where the entry is; this tail says which file laid down the
    // rule.
    EXPECT_NE(r.errors[0].find("[rule of rules.yaml]"), std::string::npos) << r.errors[0];
}

// Some rows depend on how a value is worked out. "%d of %d" is reported as "%d%d", since only the
// conversions are compared. E_GO starts no sequence itself but runs E_SEQ, which does, so the rule
// has to follow run commands. Q_LATE sends its event at time 0 while its last key is at time 3, so
// it does not end by sending. W_GONE matches no entry, so its error can only point at rules.yaml.
INSTANTIATE_TEST_SUITE_P(
    Rules, Broken,
    ::testing::Values(
        Case{"too few trees", "  - {layout: true, trees: [393, 1000]}\n", "", "needs between 393 and 1000 trees, has 5",
             "rules.yaml: the layout"},
        Case{"empty separator", "  - {string: 0, nonEmpty: true}\n", "", "must not be empty", "layout.yaml: string 0"},
        Case{"format without its conversion", "  - {string: S_SEP, format: \"%d\"}\n", "",
             "must hold exactly the conversions \"%d\", not \"\"", "layout.yaml: string 1 'S_SEP'"},
        Case{"format with two conversions", "  - {string: S_TWO, format: \"%d\"}\n",
             "strings: [{index: 3, name: S_TWO, text: \"%d of %d\"}]", "not \"%d%d\"", "extra.yaml: string 3"},
        Case{"a picture shown that is replaced", "  - {image: I_SHEET, unreferenced: true}\n", "",
             "is replaced at start-up, so nothing may show it, but font 0 does", "layout.yaml: image 0 'I_SHEET'"},
        Case{"a recoloured copy of a replaced picture", "  - {image: I_LOGO, unreferenced: true}\n",
             "images: [{index: 3, recolour: I_LOGO}]", "but recoloured image 3 does", "layout.yaml: image 1"},
        Case{"a text longer than where it is shown keeps", "  - {string: S_COMBO, maxUnits: 3}\n", "",
             "at most 3 units are kept, so it must not be longer, not 4", "layout.yaml: string 2 'S_COMBO'"},
        Case{"wrapping picture of odd width", "  - {image: I_SHEET, wraps: true}\n", "",
             "its width must be a power of two, not 72", "layout.yaml: image 0"},
        Case{"sheet of the wrong size", "  - {image: I_SHEET, size: [256, 128]}\n", "",
             "must be 256 x 128, not 72 x 72", "layout.yaml: image 0"},
        Case{"band not from x 0", "  - {rect: R_BOTTOM, spans: I_BAND}\n", "", "must start at 0 and span the width",
             "layout.yaml: rect 1"},
        Case{"rect outside its picture", "  - {rect: R_BAND, in: I_LOGO}\n", "", "must lie inside image 1",
             "layout.yaml: rect 2"},
        Case{"tile with a missing row", "  - {tree: T_TILE, tile: [1, 3, I_SHEET]}\n", "",
             "tile shape: column 0 needs one cell box per row (3), has 2", "layout.yaml: tree 1 'T_TILE'"},
        Case{"tile on the wrong sheet", "  - {tree: T_TILE, tile: [1, 2, I_BAND]}\n", "",
             "the picture of column 0 row 1 shows image 0, not the sheet 2", "layout.yaml: tree 1"},
        Case{"tile with extra columns", "  - {tree: T_TILE, tile: [2, 2, I_SHEET]}\n", "",
             "the root needs one child per column (2), has 1", "layout.yaml: tree 1"},
        Case{"tile cells not the tile size", "  - {tree: T_SMALL, tile: [1, 1, I_SHEET]}\n",
             "trees: [{index: 6, name: T_SMALL, root: {children: [{children: [{rect: [0, 0, 10, 10], children: "
             "[{kind: image, image: I_SHEET, source: R_TOP}]}]}]}}]",
             "the cell boxes are the tile size, 72 x 36, not 10 x 10", "extra.yaml: tree 6"},
        Case{"root of the wrong type", "  - {tree: T_PANEL, type: S}\n", "", "must be of type S, not plain",
             "layout.yaml: tree 3"},
        Case{"wobbling text where a plain one is written", "  - {widget: W_WOB, type: T}\n",
             "trees: [{index: 6, root: {children: [{id: 1010, name: W_WOB, kind: text, text: A, font: F, "
             "wobble: {}}]}}]",
             "must be of type T, not HT", "extra.yaml: widget 1010 'W_WOB'"},
        Case{"too few children", "  - {widget: W_DOOR, minChildren: 2}\n", "", "needs at least 2 children, has 1",
             "layout.yaml: widget 1000 'W_DOOR'"},
        Case{"too many children", "  - {tree: T_PANEL, maxChildren: 1}\n", "", "may have at most 1 children, has 2",
             "layout.yaml: tree 3"},
        Case{"child of the wrong type", "  - {tree: T_PANEL, childTypes: {2: I}}\n", "",
             "child 2 must be of type I, not T", "layout.yaml: tree 3"},
        Case{"missing grandchild", "  - {widget: W_DOOR, chain: 2}\n", "", "needs a first child 2 levels down",
             "layout.yaml: widget 1000"},
        Case{"visible where it must be hidden", "  - {widget: W_LABEL, hidden: true}\n", "",
             "must be hidden in the file", "layout.yaml: widget 1002"},
        Case{"a hand-drawn tree attached", "  - {tree: T_DRAWN, neverAttached: true}\n",
             "sequences: [{index: 1, tracks: [{widget: T_DRAWN, keys: [{time: 0, x: 0, y: 0}]}]}]",
             "must never be attached, but sequence 1 shows it", "layout.yaml: tree 4"},
        Case{"clickable descendant", "  - {widget: W_DOOR, soleClickable: true}\n",
             "events: [{index: 2, commands: [{click: [W_KNOB, E_OPEN]}]}]", "its descendant 1001 is armed",
             "layout.yaml: widget 1000"},
        Case{"a list that does not send", "  - {event: E_ARM, sends: 1}\n", "", "must send screen event 1",
             "layout.yaml: event list 0 'E_ARM'"},
        Case{"a per-step list that starts a sequence", "  - {event: E_GO, startsNoSequence: true}\n",
             "events: [{index: 2, name: E_GO, commands: [{run: E_SEQ}]}, {index: 3, name: E_SEQ, commands: "
             "[{sequence: [Q_SHOW, 0]}]}]",
             "must start no sequence", "extra.yaml: event list 2"},
        Case{"a sequence that never sends", "  - {sequence: Q_SHOW, sends: 1}\n", "", "must send screen event 1",
             "layout.yaml: sequence 0 'Q_SHOW'"},
        Case{"a sequence that sends too early", "  - {sequence: Q_LATE, endsSending: 1}\n",
             "sequences: [{index: 1, name: Q_LATE, tracks: [{widget: T_PANEL, keys: [{time: 0, x: 0, y: 0, event: "
             "E_OPEN}, {time: 3, x: 0, y: 0}]}]}]",
             "must send screen event 1 at its last key", "extra.yaml: sequence 1"},
        Case{"a rule about a name that is gone", "  - {widget: W_GONE, type: T}\n", "", "no entry is named 'W_GONE'",
             "rules.yaml: widget W_GONE"}));

// Goes the whole way from YAML through the binary file and the previewer to a PNG, then reads
// single pixels back.
TEST(UicPreview, DrawsATreeAtTheGameSize)
{
    // Index 5 is the first one free after kBase. The box covers x 100 to 139 and y 50 to 79, which
    // fixes the pixels tested at the end.
    Result r = compile("", "trees: [{index: 5, root: {kind: colour, rect: [100, 50, 40, 30], colour: 0xFFFF0000}}]");
    ASSERT_TRUE(r.ok);
    uic::Previewer p;
    std::string error;
    // The previewer is given the written bytes, not the compiler's structures, so the preview
    // depends on the binary form as well.
    ASSERT_TRUE(p.open(r.bytes, error)) << error;
    fs::path png = fs::temp_directory_path() / "uic-preview-test.png";
    ASSERT_TRUE(p.render(5, png.string(), error)) << error;
    // There is no tree 99, so this must fail. It is given the same path as the good render, and
    // the checks below still need that first picture to be intact.
    EXPECT_FALSE(p.render(99, png.string(), error));

    std::FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    PngImage image;
    ASSERT_TRUE(image.decodeFile(f));
    std::fclose(f);
    // Removed before the size checks, so a failure there leaves no file behind in the temporary
    // folder.
    fs::remove(png);
    // The size must be settled before rgb() is used, since its index assumes rows of 800 pixels:
    // (120, 65) is 65 * 800 + 120 = 52120.
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // The mask drops the top byte, so only the three colour bytes are compared.
    auto rgb = [&](int x, int y) { return image.pixels[y * 800 + x] & 0xFFFFFFu; };
    EXPECT_EQ(rgb(120, 65), 0x0000FFu); // the red fill (bytes R, G, B)
    // Ten pixels left of the box, whose left edge is x = 100. The next point, y = 85, lies below
    // its last row, 79.
    EXPECT_NE(rgb(90, 65), 0x0000FFu);  // the backdrop beside it
    EXPECT_NE(rgb(120, 85), 0x0000FFu); // and below it
}

} // namespace
