// Writes the harnesses' seed corpora and the inputs kept for their faults,
// all made here from our own code and recipes (and the sample UI file the
// build compiles), never downloaded:
//   fuzzseeds OUT [SAMPLE_UI]
// gives OUT/seeds/<harness>/ and OUT/regressions/<harness>/.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/AudioFixtures.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMPackWriter.h"
#include "engine/RegBlobStore.h"
#include "platform/RegistryTree.h"
#include "render/ImageFixtures.h"
#include "support/FontBuilder.h"
#include "ui/UiBytes.h"
#include "SoftDrawScript.h"
#include "platform/d3d/SoftDevice.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path g_out;

void put(const char* kind, const char* harness, const std::string& name, const Bytes& bytes)
{
    fs::path dir = g_out / kind / harness;
    fs::create_directories(dir);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "fuzzseeds: cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}
void seed(const char* harness, const std::string& name, const Bytes& b) { put("seeds", harness, name, b); }
void kept(const char* harness, const std::string& name, const Bytes& b) { put("regressions", harness, name, b); }

Bytes readFile(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

Bytes prefixed(uint8_t first, const Bytes& rest)
{
    Bytes b{first};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- pictures

Bytes gradientPng(int w, int h, int colourType, int depth, bool interlaced)
{
    fixtures::PngRecipe r;
    r.width = w;
    r.height = h;
    r.colourType = colourType;
    r.bitDepth = depth;
    r.interlaced = interlaced;
    if (colourType == 3) {
        r.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        r.paletteAlpha = {0, 128};
    }
    const unsigned top = (1u << depth) - 1;
    r.sample = [=](int x, int y, int c) {
        return static_cast<unsigned>((x * 7 + y * 3 + c * 5)) % (colourType == 3 ? 4 : top + 1);
    };
    return fixtures::makePng(r);
}

Bytes solidJpeg(int w, int h, int components, bool progressive)
{
    fixtures::JpegRecipe r;
    r.width = w;
    r.height = h;
    r.components = components;
    r.progressive = progressive;
    r.quality = 80;
    r.sample = [](int x, int y, int c) { return static_cast<unsigned>((x * 9 + y * 5 + c * 40) & 0xFF); };
    return fixtures::makeJpeg(r);
}

// A JPEG of the given size cut right after its scan header: a header and
// nothing to decode.
Bytes jpegHeaderOnly(int w, int h)
{
    Bytes j = solidJpeg(16, 16, 3, false);
    for (size_t i = 0; i + 8 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xC0) {
            j[i + 5] = static_cast<uint8_t>(h >> 8), j[i + 6] = static_cast<uint8_t>(h);
            j[i + 7] = static_cast<uint8_t>(w >> 8), j[i + 8] = static_cast<uint8_t>(w);
            break;
        }
    for (size_t i = 0; i + 3 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == 0xDA) {
            size_t length = static_cast<size_t>(j[i + 2]) << 8 | j[i + 3];
            j.resize(i + 2 + length);
            break;
        }
    return j;
}

// ---- UI files

struct Ui {
    UiBytes tables[7];
    int counts[7] = {};
    Ui& add(int table, const UiBytes& entry)
    {
        tables[table].raw(entry);
        ++counts[table];
        return *this;
    }
    Bytes bytes() const
    {
        UiBytes out;
        for (int t = 0; t < 7; ++t)
            out.s16(counts[t]).raw(tables[t]);
        return out.b;
    }
};

UiBytes embedded(const Bytes& picture)
{
    UiBytes e;
    e.s16(-1).u32(static_cast<uint32_t>(picture.size())).raw(picture);
    return e;
}

UiBytes recoloured(int source)
{
    UiBytes e;
    e.s16(source);
    for (float v : {0.5f, 0.2f, 0.0f, 0.0f, 1.0f, 0.0f, 0.1f, 0.0f, 0.9f})
        e.f32(v);
    return e;
}

UiBytes rect(int x, int y, int w, int h)
{
    UiBytes r;
    r.s16(x).s16(y).s16(w).s16(h);
    return r;
}

// Key of a sequence track: time, no event list, position, linear easing, kept.
UiBytes key(int time, int x, int y, float* scale = nullptr, int alpha = -1)
{
    UiBytes k;
    int flags = 1 | (alpha >= 0 ? 0x80 : 0) | (scale ? 0x40 : 0);
    k.u16(time).s16(-1).s16(x).s16(y).u8(1).u8(flags);
    if (alpha >= 0)
        k.u8(alpha);
    if (scale)
        k.f32(*scale);
    return k;
}

// A small file with every table: pictures (one embedded, one recoloured),
// a font, a tree of most kinds under a scaling group, a sequence and event
// lists that arm clicks, run each other and start the sequence.
Bytes richUi()
{
    Ui ui;
    UiBytes s;
    s.u16(5).units(u"Hello");
    ui.add(0, s);
    ui.add(1, embedded(tinyPng(8, 8, 0xFF3366CCu))).add(1, recoloured(0));
    ui.add(2, rect(0, 0, 8, 8)).add(2, rect(2, 2, 4, 4));
    UiBytes font;
    font.raw(FontBuilder(12).range(u' ', u'z', 6).record()).s16(0);
    ui.add(3, font);

    UiBytes tree;
    tree.widget(100, 0, 0, 400, 300, 0xC0 | 5).s16(6);
    tree.widget(101, 10, 10, 80, 40, 0xC0 | 1).s16(0).s16(0).s16(0);
    tree.widget(102, 100, 10, 80, 40, 0xC0 | 2).u8(255).u8(200).u8(10).u8(10).s16(0);
    tree.widget(103, 10, 60, 200, 30, 0xC0 | 3).s16(2).units(u"Hi").u16(0).u16(0).f32(1.5f).u8(1).u8(3).u16(400).s16(0);
    tree.widget(104, 10, 100, 200, 30, 0xC0 | 9)
        .s16(3)
        .units(u"abc")
        .u16(0)
        .u16(0x20)
        .f32(1.0f)
        .u8(255)
        .u8(1)
        .u8(2)
        .u8(3)
        .u8(0)
        .s16(0);
    tree.widget(105, 220, 60, 60, 60, 0xC0 | 6).u8(1).u8(0).u8(2).u8(255).u8(0).u8(255).u8(0).s16(0);
    tree.widget(106, 220, 130, 64, 64, 0xC0 | 8).s16(1).s16(1).u16(0x18).f32(2.0f).f32(0.5f).s16(0);
    ui.add(4, tree);

    float one = 1.0f, big = 2.0f, none = 0.0f;
    UiBytes seq;
    seq.u16(2);
    seq.u16(0).u8(0).u16(3).raw(key(0, 0, 0, &none)).raw(key(5, 10, 0, &big, 128)).raw(key(20, 0, 0, &one, 255));
    seq.u16(103).u8(4).u16(2).raw(key(0, 10, 60)).raw(key(10, 30, 80));
    ui.add(5, seq);

    // List 0 arms clicks on two widgets; list 1 sends a user value, sets a
    // text, runs list 0 and starts the sequence.
    UiBytes list0;
    list0.s16(2).u16(5).s16(101).s16(1).u16(7).s16(102).s16(0x7001);
    ui.add(6, list0);
    UiBytes list1;
    list1.s16(4).u16(0x1000).s16(7).u16(0x2000).s16(0).u8(0).u16(5).s16(105).s16(0).u16(0x1001).s16(0);
    ui.add(6, list1);
    return ui.bytes();
}

// A tree with a scaling group, and a sequence giving the group a scale of
// a billion: the children's rectangles would be far beyond any int.
Bytes hugeScaleUi()
{
    Ui ui;
    UiBytes tree;
    tree.widget(1, 0, 0, 100, 100, 0xC0 | 5).s16(1);
    tree.widget(2, 10, 10, 50, 50, 0xC0).s16(0);
    ui.add(4, tree);
    float huge = 1e9f;
    UiBytes seq;
    seq.u16(1).u16(0).u8(0).u16(2).raw(key(0, 0, 0, &huge)).raw(key(10, 0, 0, &huge));
    ui.add(5, seq);
    return ui.bytes();
}

// A header-only JPEG claiming the largest accepted picture, then copies of
// it recoloured again and again.
Bytes jpegBombUi(int w, int h, int copies)
{
    Ui ui;
    ui.add(1, embedded(jpegHeaderOnly(w, h)));
    for (int i = 0; i < copies; ++i)
        ui.add(1, recoloured(0));
    return ui.bytes();
}

// A real picture of the largest accepted size (a PNG of one colour packs
// small), copied until the file's pixel budget is spent.
Bytes budgetUi(int copies)
{
    Ui ui;
    fixtures::PngRecipe r;
    r.width = 2048;
    r.height = 2048;
    r.colourType = 4; // grey with alpha: plain grey is no picture the game reads
    r.sample = [](int, int, int c) { return c == 0 ? 7u : 255u; };
    ui.add(1, embedded(fixtures::makePng(r)));
    for (int i = 0; i < copies; ++i)
        ui.add(1, recoloured(0));
    return ui.bytes();
}

// Many widgets and as many sequence tracks, each naming a widget by id
// at the far end of the last tree: a load that searched the trees for each
// track would visit 500 million widgets, and one that walked the siblings to
// append each child 500 million more.
Bytes manyTracksUi(int widgets)
{
    Ui ui;
    UiBytes filler;
    filler.widget(1, 0, 0, 10, 10, 0x80).s16(0);
    ui.add(4, filler);
    UiBytes tree;
    tree.widget(2, 0, 0, 800, 600, 0x80).s16(widgets);
    for (int i = 0; i < widgets; ++i)
        tree.widget(1000 + i, i % 800, i / 800, 4, 4, 0x80).s16(0);
    ui.add(4, tree);
    UiBytes seq;
    seq.u16(widgets);
    for (int i = 0; i < widgets; ++i)
        seq.u16(1000 + (widgets - 1 - i)).u8(0).u16(1).raw(key(0, i % 800, 10));
    ui.add(5, seq);
    return ui.bytes();
}

// ---- packs

Bytes packImage(const std::vector<QMPackNode>& children)
{
    Bytes image;
    std::string error;
    if (!QMPackWriter::buildImage(QMPackNode::folder("", children), &image, &error)) {
        std::fprintf(stderr, "fuzzseeds: %s\n", error.c_str());
        std::exit(1);
    }
    return image;
}

// A gzip member holding nothing much whose trailer announces 512 MiB.
Bytes lyingGzip()
{
    Bytes gz = QMPackWriter::gzip(packImage({QMPackNode::file("a.txt", std::string("x"))}));
    const uint32_t claim = 512u << 20;
    for (int i = 0; i < 4; ++i)
        gz[gz.size() - 4 + i] = static_cast<uint8_t>(claim >> (8 * i));
    return gz;
}

// ---- the settings file

std::vector<uint8_t> le32(uint32_t v)
{
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::string settingsFile()
{
    RegNode root;
    RegNode& game = root.make({"HKEY_CURRENT_USER", "Software", "Vantrel", "Pelnora 2"});
    game.setValue("", 1, text(std::string("default") + '\0'));
    game.setValue("Volume", 4, le32(80));
    game.setValue("Blob", 3, {0, 1, 2, 0xFE, 0xFF});
    game.setValue("Multi", 7, text(std::string("a\0b\0\0", 5)));
    game.setValue("Quoted \"name\"", 1, text(std::string("back\\slash\0", 11)));
    RegNode& profile = game.makeChild("Profiles").makeChild("Player 1");
    profile.setValue("Score", 4, le32(123456));
    profile.setValue("Long", 3, Bytes(200, 0x5A));
    return writeRegistryExport(root);
}

Bytes utf16le(const std::u16string& s, bool bom = true)
{
    Bytes b;
    if (bom)
        b = {0xFF, 0xFE};
    for (char16_t c : s) {
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
    }
    return b;
}

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// 100,000 values under one key.
Bytes manyValues(int n)
{
    std::string t = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\r\n";
    for (int i = 0; i < n; ++i)
        t += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\r\n";
    return text(t);
}

// ---- the game's state in the store

// A RegBlobStore's value as it saves it: check word, records, scramble.
Bytes blobBytes(RegBlobStore& store)
{
    const int32_t size = static_cast<int32_t>(4 + store.serializedSize());
    Bytes block(static_cast<size_t>(size));
    QMByteBuffer stream(block.data(), 0, size);
    stream.writeU32(0);
    store.writeRecords(stream);
    const uint32_t check = RegBlobStore::checkWord(block.data() + 4, size - 4);
    for (int i = 0; i < 4; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(check >> (8 * i));
    RegBlobStore::scramble(block.data(), size);
    return block;
}

// A RegBlobStore value holding one record.
Bytes blobOf(const char* name, const Bytes& record)
{
    RegBlobStore store;
    store.set(name, record.data(), static_cast<int32_t>(record.size()));
    return blobBytes(store);
}

// A store as the game leaves it: the settings, the top-ten table, the score
// tables and two profiles, one holding every value a player's progress
// writes. With `wild`, values past their bounds, texts that are no scores
// and numbers stored as texts.
std::string stateStore(bool wild)
{
    RegNode root;
    RegNode& game = root.make({"HKEY_CURRENT_USER", "Software", "Vantrel", "Pelnora 2"});
    for (const char* name : {"FullScreen", "bitDepth", "muteAll", "ShowLink"})
        game.setValue(name, 4, le32(wild ? 7 : 0));
    for (const char* name : {"sfxVolume", "musVolume", "ambVolume", "streamVolume"})
        game.setValue(name, 4, le32(wild ? 765 : 128));
    game.setValue("ILink", 1, text(std::string(wild ? "../link.png" : "link.png") + '\0'));
    game.setValue("defaultProfile", 1, text(std::string("Ann") + '\0'));
    game.setValue("tod", 4, le32(wild ? 0x41F00000u : 0x41400000u)); // 30.0 or 12.0
    Bytes fame;
    for (int i = 0; i < (wild ? 11 : 3); ++i) {
        for (uint8_t b : le32(static_cast<uint32_t>(9000 - 1000 * i)))
            fame.push_back(b);
        const std::string name = "Player " + std::to_string(i);
        fame.push_back(static_cast<uint8_t>(name.size()));
        fame.insert(fame.end(), name.begin(), name.end());
    }
    game.setValue("hsData", 3, blobOf("hsData", fame));
    RegNode& scores = game.makeChild("scores");
    for (const char* set : {"r", "s", "t"})
        for (int i = 0; i < 20; i += wild ? 1 : 7)
            scores.makeChild(set).setValue(std::to_string(i), 1,
                                           text((wild && i % 2 ? std::string("250,") : "5000,Ann Lee") + '\0'));
    for (int i = 0; i < 45; i += 11)
        scores.makeChild("b").setValue(std::to_string(i / 5) + std::to_string(i % 5), 1,
                                       text(std::string(wild ? "letters" : "300,Bob") + '\0'));
    RegNode& users = game.makeChild("users");
    RegNode& ann = users.makeChild("Ann");
    ann.setValue("timeStamp", 4, le32(0x60000010));
    ann.setValue("char", 4, le32(wild ? 9 : 3));
    ann.setValue("m", 4, le32(wild ? 5000000 : 2500));
    ann.setValue("difficulty", 4, le32(wild ? 0xFFFFFFFFu : 2));
    ann.setValue("help", 4, le32(0x15));
    for (const char* set : {"r", "s", "t"}) {
        RegNode& progress = ann.makeChild(set);
        progress.setValue("l", 4, le32(0x7F));
        progress.setValue("k", 4, le32(3));
        progress.setValue("w", 4, le32(1));
        progress.setValue("a", 4, le32(wild ? 0xFFFFFFFFu : 0x20011));
        progress.setValue("v", 4, le32(2));
    }
    RegNode& stall = ann.child("s") ? *ann.child("s") : ann.makeChild("s");
    stall.setValue("f", 4, le32(0x180));
    stall.setValue("i", 4, le32(wild ? 50 : 4));
    stall.setValue("s", 4, le32(7));
    stall.setValue("t", 4, wild ? text(std::string("12") + '\0') : le32(12));
    RegNode& tiki = *ann.child("t");
    for (int item = 0; item < 9; ++item)
        tiki.setValue("t" + std::to_string(item), 4, le32(wild ? 7 : item % 4));
    users.makeChild("Bob").setValue("timeStamp", 4, le32(0x60000001));
    users.makeChild("no stamp");
    return writeRegistryExport(root);
}

// ---- blob store values

Bytes blobValue()
{
    RegBlobStore store;
    store.set("Options", "\x01\x02\x03\x04", 4);
    store.set("Progress", "levels and stars", 16);
    store.set("empty", "", 0);
    return blobBytes(store);
}

} // namespace

// ---- the software device's draw sequences (fuzz/SoftDrawScript.h)

void softDrawSeeds()
{
    using namespace softdraw;
    // Translucent sprites, filtered and scaled, over a gradient, on the
    // game's window with four raster threads.
    {
        Script s(3, 1, 4);
        s.rectScaled(-400, -300, 400, 300, 0, 0, 1, 1, 0xFF102040u, 0xFF4080C0u, false, 1);
        s.texture(0, 8, 8, 0, false, 2, 0x5A3C1E0Fu).op(kBind).u8(0);
        s.op(kStage).u8(6).u8(1).op(kStage).u8(7).u8(1);
        s.op(kState).u8(3).u8(1).u8(2).u8(3);
        for (int i = 0; i < 24; ++i) {
            const float x = static_cast<float>((i * 97) % 760 - 400), y = static_cast<float>((i * 53) % 560 - 300);
            s.rectScaled(x, y, x + 37.5f, y + 29.25f, 0, 0, 1.2f, 0.9f, 0xC0FFFFFFu, 0xC0FFFFFFu, true, 0.5f);
        }
        // A turned sprite (drawn from the texture's bilinear blocks), then
        // again after the texture is written anew.
        for (int round = 0; round < 2; ++round) {
            s.op(kQuad).vertex(0, -120, 0.2f, 0x80FFFFFFu, 0, 0).vertex(120, 0, 0.2f, 0x80FFFFFFu, 1, 0);
            s.vertex(-120, 0, 0.2f, 0x80FFFFFFu, 0, 1).vertex(0, 120, 0.2f, 0x80FFFFFFu, 1, 1);
            s.op(kPresent).op(kRewrite).u8(0).u8(0).u8(3).u32(0xFF30A0F0u);
        }
        seed("softdraw", "sprites.bin", s.bytes);
    }
    // Depth: quads and triangles whose depth varies, the alpha test, a
    // depth surface smaller than the target.
    {
        Script s(2, 2, 2);
        s.op(kState).u8(0).u8(1).op(kState).u8(4).u8(1).u8(kSoftCmpGreater - 1).u8(40);
        s.texture(1, 5, 6, 2, false, 1, 0x12345678u).op(kBind).u8(1);
        s.op(kQuad).vertex(-150, -100, 0.9f, 0xFFFFFFFFu, 0, 0).vertex(150, -100, 0.1f, 0xFF80FF80u, 3, 0);
        s.vertex(-150, 100, 0.8f, 0xFFFF8080u, 0, 2).vertex(150, 100, 0.2f, 0xFF8080FFu, 3, 2);
        s.op(kTriangles).u8(1).vertex(-160, -110, 0.5f, 0xFFFFFFFFu, 0, 0, 40);
        s.vertex(160, -30, 0.3f, 0x40FFFFFFu, 2, 0, 200).vertex(-20, 120, 0.6f, 0xFFFFFFFFu, 0, 2, 90);
        s.op(kLine).vertex(-160, -120, 0, 0xFFFFFFFFu, 0, 0).vertex(160, 120, 1, 0xFF000000u, 1, 1);
        seed("softdraw", "depth.bin", s.bytes);
    }
    // A texture drawn into, then drawn from; textures rewritten between
    // draws, one of one value, rectangles drawn again and again (from their
    // resampled copies), rows wrapping round a texture with forced bits.
    {
        Script s(1, 1, 3);
        s.texture(2, 8, 8, 0, true, 0, 0xFF000000u).op(kTarget).u8(2).u8(1);
        s.rectScaled(-8, -8, 8, 8, 0, 0, 1, 1, 0xFFFF0000u, 0xFF0000FFu, true, 0);
        s.op(kTarget).u8(4).u8(0).op(kBind).u8(2);
        s.rectScaled(-80, -48, 80, 48, 0, 0, 2, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0);
        s.texture(0, 6, 6, 0, false, 1, 0xFF80C040u).op(kBind).u8(0).op(kStage).u8(6).u8(1).op(kStage).u8(7).u8(1);
        auto backdrop = [&s] {
            s.rectScaled(-70, -40, 50, 40, 0.1f, 0.2f, 2.5f, 1.5f, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0);
        };
        for (int i = 0; i < 3; ++i)
            backdrop();
        s.op(kPresent).op(kRewrite).u8(0).u8(0).u8(0).u32(0x9C3060F0u);
        backdrop();
        s.op(kPresent).op(kRewrite).u8(0).u8(1).u8(10).u8(20).u8(200).u8(100).u8(2).u32(0x13579BDFu);
        backdrop();
        backdrop();
        s.op(kPresent);
        s.op(kStage).u8(7).u8(0).op(kStage).u8(3).u8(kSoftTopSelectArg2 - 1).op(kStage).u8(5).u8(kSoftTaDiffuse);
        s.rectOneToOne(-80, -48, 80, 48, 3, 5, 0x80FFFFFFu, 0);
        s.op(kPresent);
        seed("softdraw", "targets-and-rewrites.bin", s.bytes);
    }
    // Sprites at one depth over a cleared depth surface, as the renderer's
    // 2D state draws them: tests that pass everywhere, writes that change
    // nothing, a shade over the whole target that writes every pixel and
    // so makes the writes before it over again; then draws nearer and
    // farther, whose tests pass in places only, and a test that reads.
    {
        Script s(3, 1, 2);
        s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
        s.op(kState).u8(3).u8(1).u8(2).u8(3).op(kState).u8(4).u8(1).u8(kSoftCmpGreaterEqual - 1).u8(8);
        s.op(kStage).u8(6).u8(1).op(kStage).u8(7).u8(1).op(kStage).u8(3).u8(kSoftTopModulate - 1);
        s.texture(0, 9, 9, 0, false, 2, 0x5A3C1E0Fu).texture(1, 8, 8, 0, false, 0, 0xC0FFFFFFu);
        for (int frame = 0; frame < 2; ++frame) {
            s.op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
            s.op(kBind).u8(frame);
            s.rectScaled(-400, -300, 400, 300, 0, 0, 0.8f, 0.6f, 0xFFFFFFFFu, 0xFFFFFFFFu, false, 0.5f);
            for (int i = 0; i < 6; ++i) {
                const float x = static_cast<float>((i * 131) % 700 - 380), y = static_cast<float>((i * 71) % 500 - 280);
                s.rectScaled(x, y, x + 64, y + 48, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.5f);
            }
            s.op(kQuad).vertex(0, -120, 0.5f, 0xC0FFFFFFu, 0, 0).vertex(120, 0, 0.5f, 0xC0FFFFFFu, 1, 0);
            s.vertex(-120, 0, 0.5f, 0xC0FFFFFFu, 0, 1).vertex(0, 120, 0.5f, 0xC0FFFFFFu, 1, 1);
            s.op(kBind).u8(4);
            s.rectScaled(-400, -300, 400, 300, 0, 0, 1, 1, 0x80000000u, 0x80000000u, false, 0.5f);
            s.op(kBind).u8(1 - frame);
            s.rectScaled(-200, -100, 100, 150, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.5f);
            s.rectScaled(-100, -50, 50, 50, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.3f);
            s.rectScaled(-150, -80, 150, 80, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.5f);
            s.op(kTriangles).u8(0).vertex(-160, -110, 0.7f, 0xFFFFFFFFu, 0, 0);
            s.vertex(160, -30, 0.7f, 0xFFFFFFFFu, 2, 0).vertex(-20, 120, 0.7f, 0xFFFFFFFFu, 0, 2);
            s.op(kState).u8(1).u8(frame ? kSoftCmpGreater - 1 : kSoftCmpLessEqual - 1);
            s.rectScaled(-300, -200, 300, 200, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.4f);
            s.op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kBind).u8(4);
            s.rectScaled(-400, -300, 400, 300, 0, 0, 1, 1, 0x40000000u, 0x40000000u, false, 0.2f);
            s.op(kPresent);
        }
        seed("softdraw", "one-depth.bin", s.bytes);
    }
    // Layers drawn over one another, as a menu's backdrop: translucent
    // sprites, turned quads, triangles and a clear of part of the target,
    // then opaque rectangles over them (filled, drawn over, blended at full
    // alpha from a texture without alpha, and one to one from the opaque
    // runs of a checker) that hide them wholly, at their top and bottom
    // rows, across their middle rows, at their left and right ends, and two
    // side by side with a gap between them. Once without depth, once with
    // each layer nearer than the last (every test passes) and one opaque
    // rectangle that writes no depth over a sprite whose depth a later
    // draw tests.
    for (int threads : {1, 3}) {
        const bool depth = threads == 3;
        Script s(2, depth ? 1 : 0, threads);
        if (depth)
            s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
        s.op(kStage).u8(6).u8(1).op(kStage).u8(7).u8(1);
        s.texture(0, 8, 7, 0, false, 2, 0x5A3C1E0Fu).texture(1, 9, 8, 1, false, 1, 0x2468ACE1u);
        s.texture(2, 9, 9, 0, false, 3, 0xFF3060A3u);
        s.op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
        s.op(kState).u8(3).u8(1).u8(2).u8(3).op(kBind).u8(0);
        auto under = [&s](float z) {
            for (int i = 0; i < 8; ++i) {
                const float x = static_cast<float>((i * 83) % 300 - 150), y = static_cast<float>((i * 59) % 220 - 110);
                s.rectScaled(x, y, x + 45.5f, y + 37.25f, 0, 0, 1.3f, 0.8f, 0xC0FFFFFFu, 0xC0FFFFFFu, true, z);
            }
            s.op(kQuad).vertex(-20, -90, z, 0xA0FFFFFFu, 0, 0).vertex(90, -20, z, 0xA0FFFFFFu, 1, 0);
            s.vertex(-90, 20, z, 0xA0FFFFFFu, 0, 1).vertex(20, 90, z, 0xA0FFFFFFu, 1, 1);
            s.op(kTriangles).u8(0).vertex(-150, -100, z, 0x80FF8040u, 0, 0);
            s.vertex(140, -60, z, 0x80FF8040u, 2, 0).vertex(-30, 110, z, 0x80FF8040u, 0, 2);
            s.op(kLine).vertex(-160, -120, z, 0xFFFFFFFFu, 0, 0).vertex(160, 120, z, 0xFF000000u, 1, 1);
        };
        under(0.9f);
        // A clear of the middle of the target, then more under it.
        s.op(kViewport).u8(64).u8(64).u8(100).u8(90).op(kClear).u8(kSoftClearTarget).u32(0xFF806040u).u8(0);
        s.op(kViewport).u8(0).u8(0).u8(255).u8(255);
        under(0.8f);
        // Opaque: untextured and drawn over, then from the texture without
        // alpha, blended.
        s.op(kBind).u8(4).op(kState).u8(3).u8(0).u8(0).u8(0);
        s.rectScaled(-160, -120, 160, -70.5f, 0, 0, 1, 1, 0xFF102030u, 0xFF102030u, true, 0.7f);
        s.rectScaled(-160, 60.25f, 160, 120, 0, 0, 1, 1, 0xFF302010u, 0xFF605040u, true, 0.7f);
        s.rectScaled(-160, -20, -40, 10, 0, 0, 1, 1, 0xFF00FF00u, 0xFF00FF00u, true, 0.7f);
        s.rectScaled(-25, -20, 160, 10, 0, 0, 1, 1, 0xFF0000FFu, 0xFF0000FFu, true, 0.7f);
        s.op(kBind).u8(1).op(kState).u8(3).u8(1).u8(2).u8(3);
        s.rectScaled(-170, -60, -10, 55, 0.1f, 0.2f, 0.7f, 0.4f, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.6f);
        s.rectOneToOne(30, -65, 170, 50, 3, 5, 0xFFFFFFFFu, 0.6f);
        // The checker's opaque runs, one texel a pixel, over a sprite and
        // three strips: one of exactly the columns of the runs on every
        // other row, and two a column wider at either end.
        s.op(kBind).u8(0);
        s.rectScaled(-60, 70, 60, 110, 0, 0, 1, 1, 0xC0FFFFFFu, 0xC0FFFFFFu, true, 0.55f);
        s.op(kBind).u8(4);
        s.rectScaled(-22, 70, -14, 110, 0, 0, 1, 1, 0x80FF00FFu, 0x80FF00FFu, true, 0.54f);
        s.rectScaled(-23, 70, -14, 110, 0, 0, 1, 1, 0x80FFFF00u, 0x80FFFF00u, true, 0.53f);
        s.rectScaled(-22, 70, -13, 110, 0, 0, 1, 1, 0x8000FFFFu, 0x8000FFFFu, true, 0.52f);
        s.op(kBind).u8(2).rectOneToOne(-25, 65, 25, 115, 5.5f, 3.5f, 0xFFFFFFFFu, 0.5f);
        // Edges: one column of what is under them left at either end.
        s.op(kBind).u8(4);
        s.rectScaled(-100, 14, -50, 40, 0, 0, 1, 1, 0x80FF00FFu, 0x80FF00FFu, true, 0.45f);
        s.rectScaled(40, 14, 90, 40, 0, 0, 1, 1, 0x8000FFFFu, 0x8000FFFFu, true, 0.45f);
        s.op(kState).u8(3).u8(0).u8(0).u8(0);
        s.rectScaled(-99, 14, 0, 40, 0, 0, 1, 1, 0xFF808080u, 0xFF808080u, true, 0.4f);
        s.rectScaled(0, 14, 89, 40, 0, 0, 1, 1, 0xFF404040u, 0xFF404040u, true, 0.4f);
        if (depth) {
            // A sprite's depth under an opaque rectangle that writes none,
            // then tested by a draw behind it.
            s.rectScaled(-40, -110, 40, -80, 0, 0, 1, 1, 0xFFFF0000u, 0xFFFF0000u, true, 0.3f);
            s.op(kState).u8(2).u8(0);
            s.rectScaled(-50, -115, 50, -75, 0, 0, 1, 1, 0xFF00FF00u, 0xFF00FF00u, true, 0.25f);
            s.op(kState).u8(2).u8(1);
            s.rectScaled(-60, -118, 60, -72, 0, 0, 1, 1, 0xFF0000FFu, 0xFF0000FFu, true, 0.35f);
        }
        s.op(kPresent);
        // Again over the picture left: what the opaque rectangles leave
        // shows through, then a whole-target clear hides all of it.
        s.op(kState).u8(3).u8(1).u8(2).u8(3).op(kBind).u8(0);
        under(0.2f);
        s.op(kClear).u8(kSoftClearTarget).u32(0xFF000000u).u8(0);
        s.rectScaled(-100, -100, 100, 100, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.1f);
        s.op(kPresent);
        seed("softdraw", depth ? "layers-depth.bin" : "layers.bin", s.bytes);
    }
    // A clear of a texture made the target after draws on the back buffer,
    // queued with them: it hides none of them.
    {
        Script s(2, 1, 1);
        s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
        s.texture(2, 9, 9, 0, true, 0, 0xFF000000u);
        s.op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
        s.rectScaled(-160, -120, 0, 0, 0, 0, 1, 1, 0xFFFF8000u, 0xFFFF8000u, true, 0.5f);
        s.op(kTarget).u8(2).u8(0).op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF0000FFu).u8(200);
        s.op(kTarget).u8(4).u8(0);
        s.rectScaled(-60, -60, 60, 60, 0, 0, 1, 1, 0x80FFFFFFu, 0x80FFFFFFu, true, 0.4f);
        s.op(kPresent);
        seed("softdraw", "clear-of-another-target.bin", s.bytes);
    }
    // A cursor at the nearest depth, then the next frame: the whole target
    // and its depth cleared and an opaque backdrop farther than the cursor
    // across the whole width, whose test passes everywhere only after the clear
    // (the clear's depth is written over by the backdrop's); then a sprite
    // behind the backdrop, whose test fails on it.
    {
        Script s(2, 1, 1);
        s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
        for (int frame = 0; frame < 2; ++frame) {
            s.op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
            s.rectScaled(-170, -40, 170, 40, 0, 0, 1, 1, 0xFF30A040u, 0xFF30A040u, true, 0.5f);
            s.rectScaled(-40, -30, 40, 30, 0, 0, 1, 1, 0xFFFF00FFu, 0xFFFF00FFu, true, 0.7f);
            s.rectScaled(10 - 60 * frame, 5, 26 - 60 * frame, 25, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0);
            s.op(kPresent);
        }
        seed("softdraw", "backdrop-over-a-cleared-cursor.bin", s.bytes);
    }
    // A menu's frame drawn again and again: still, then with a sprite
    // moving (by whole pixels, then by a fraction across tiles), a picture
    // drawn into a texture and sampled, depth tested, over a clear of the
    // whole target; the picture drawn into the texture moving under a frame
    // that samples it alike; then the texture written anew, and a frame
    // without the clear, drawn over the one before.
    for (int threads : {1, 3}) {
        Script s(threads == 1 ? 1 : 3, 1, threads);
        s.texture(0, 8, 8, 0, false, 2, 0x5A3C1E0Fu).texture(1, 9, 8, 1, false, 1, 0x2468ACE1u);
        s.texture(2, 8, 7, 0, true, 0, 0xFF000000u);
        s.op(kStage).u8(6).u8(1).op(kStage).u8(7).u8(1);
        auto frame = [&s](bool clear) {
            // (op 0 onwards: the moved op below is counted from here)
            s.op(kTarget).u8(2).u8(1).op(kClear).u8(kSoftClearTarget).u32(0xFF102030u).u8(0);
            s.op(kBind).u8(0).rectScaled(-20, -12, 20, 12, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0);
            s.op(kTarget).u8(4).u8(0);
            s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
            if (clear)
                s.op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
            else
                s.op(kState).u8(0).u8(0); // nor depth
            s.op(kState).u8(3).u8(1).u8(2).u8(3).op(kBind).u8(1);
            if (clear) // (opaque: without it the frame blends over the last)
                s.rectScaled(-400, -300, 400, 300, 0, 0, 1.3f, 0.7f, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.9f);
            s.op(kBind).u8(2).rectScaled(-60, -40, 20, 30, 0, 0, 1, 1, 0xE0FFFFFFu, 0xE0FFFFFFu, true, 0.5f);
            s.op(kBind).u8(0);
            s.op(kQuad).vertex(0, -60, 0.4f, 0xC0FFFFFFu, 0, 0).vertex(60, 0, 0.4f, 0xC0FFFFFFu, 1, 0);
            s.vertex(-60, 0, 0.4f, 0xC0FFFFFFu, 0, 1).vertex(0, 60, 0.6f, 0xC0FFFFFFu, 1, 1);
            s.rectOneToOne(30, 20, 62, 52, 0, 0, 0xFFFFFFFFu, 0.3f); // op 16: the one that moves
            s.op(kLine).vertex(-100, 50, 0.2f, 0xFFFFFFFFu, 0, 0).vertex(90, -70, 0.2f, 0xFF000000u, 1, 1);
        };
        frame(true);
        s.repeat(2); // still
        frame(true);
        s.repeat(3, 16, 7); // the sprite moves
        frame(true);
        s.repeat(2, 15, -3); // the turned quad moves
        frame(true);
        s.repeat(2, 3, 3); // what is drawn into the texture moves, and the frame samples it alike
        s.op(kRewrite).u8(0).u8(0).u8(2).u32(0x13579BDFu);
        frame(true);
        s.repeat(1);
        frame(false);
        s.repeat(1);
        seed("softdraw", threads == 1 ? "frames-again.bin" : "frames-again-threads.bin", s.bytes);
    }
    // A texture drawn into with the back buffer's depth surface, a sprite
    // in it moving, then the back buffer drawn with depth, the same each
    // time: the depth the texture's draws leave is the back buffer's work
    // to clear each time.
    {
        Script s(1, 1, 1);
        s.texture(2, 8, 7, 0, true, 0, 0xFF000000u).texture(0, 8, 8, 0, false, 2, 0x5A3C1E0Fu);
        s.op(kState).u8(0).u8(1).op(kState).u8(1).u8(kSoftCmpLessEqual - 1).op(kState).u8(2).u8(1);
        s.op(kPresent);
        s.op(kTarget).u8(2).u8(0).op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF102030u).u8(200);
        s.op(kBind).u8(0).rectScaled(-16, -8, 0, 8, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.2f); // op 3
        s.op(kTarget).u8(4).u8(0).op(kClear).u8(kSoftClearTarget | kSoftClearZBuffer).u32(0xFF204060u).u8(200);
        s.rectScaled(-60, -40, 60, 40, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true, 0.6f);
        s.rectScaled(-70, -30, -10, 30, 0, 0, 1, 1, 0xC0FFFFFFu, 0xC0FFFFFFu, true, 0.5f);
        s.repeat(3, 3, 2);
        seed("softdraw", "shared-depth-again.bin", s.bytes);
    }
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzzseeds OUT [SAMPLE_UI]\n");
        return 2;
    }
    g_out = argv[1];
    fs::remove_all(g_out / "seeds");
    fs::remove_all(g_out / "regressions");
    Bytes sampleUi;
    if (argc > 2 && fs::exists(argv[2]))
        sampleUi = readFile(argv[2]);

    // Pictures.
    const Bytes smallPng = gradientPng(16, 8, 6, 8, false);
    seed("image", "rgba.png", smallPng);
    seed("image", "grey4-interlaced.png", gradientPng(9, 7, 0, 4, true));
    seed("image", "palette.png", gradientPng(12, 5, 3, 2, false));
    seed("image", "rgb16.png", gradientPng(6, 6, 2, 16, false));
    seed("image", "greyalpha.png", gradientPng(5, 9, 4, 8, true));
    const Bytes smallJpeg = solidJpeg(24, 16, 3, false);
    seed("image", "rgb.jpg", smallJpeg);
    seed("image", "progressive.jpg", solidJpeg(20, 12, 3, true));
    seed("image", "grey.jpg", solidJpeg(16, 16, 1, false));
    seed("image", "cmyk.jpg", solidJpeg(8, 8, 4, false));
    Bytes tagged = {'I', 'M', 'G', 1};
    tagged.insert(tagged.end(), smallJpeg.begin(), smallJpeg.end());
    seed("image", "tagged.jpg", tagged);
    kept("image", "jpeg-header-claims-8192.jpg", jpegHeaderOnly(8192, 8192));
    kept("image", "jpeg-header-claims-2048.jpg", jpegHeaderOnly(2048, 2048));

    // UI files.
    if (!sampleUi.empty())
        seed("ui", "sample.uie", sampleUi);
    seed("ui", "rich.uie", richUi());
    kept("ui", "scale-of-a-billion.uie", hugeScaleUi());
    kept("ui", "jpeg-bomb-copies.uie", jpegBombUi(2048, 2048, 60));
    kept("ui", "jpeg-bomb-8192.uie", jpegBombUi(8192, 8192, 8));
    kept("ui", "pixel-budget.uie", budgetUi(12));
    kept("ui", "many-tracks.uie", manyTracksUi(32000));

    // Packs, compressed and raw.
    std::vector<QMPackNode> files = {
        QMPackNode::folder("ui", {QMPackNode::file("ui.uie", sampleUi.empty() ? richUi() : sampleUi)}),
        QMPackNode::folder("pictures",
                           {QMPackNode::file("small.png", smallPng), QMPackNode::file("small.jpg", smallJpeg)}),
        QMPackNode::file("readme.txt", std::string("a pack for the fuzzers")),
    };
    const Bytes image = packImage(files);
    seed("pack_gz", "data.qmp", QMPackWriter::gzip(image));
    seed("pack_raw", "data.qmp", image);
    const Bytes small =
        packImage({QMPackNode::folder("a", {QMPackNode::folder("b", {QMPackNode::file("c.png", smallPng)})}),
                   QMPackNode::file("ui.uie", richUi())});
    seed("pack_gz", "small.qmp", QMPackWriter::gzip(small));
    seed("pack_raw", "small.qmp", small);
    kept("pack_gz", "trailer-claims-512MiB.qmp", lyingGzip());
    {
        std::vector<QMPackNode> bombs = {QMPackNode::file("bomb.jpg", jpegHeaderOnly(2048, 2048)),
                                         QMPackNode::file("ui.uie", jpegBombUi(2048, 2048, 20))};
        kept("pack_raw", "jpeg-bombs.qmp", packImage(bombs));
    }

    // Sounds: the first byte picks the second conversion's destination.
    using audiotest::encodeOgg;
    using audiotest::fmtRecord;
    using audiotest::OggPages;
    using audiotest::OggRecipe;
    using audiotest::s16Bytes;
    using audiotest::wavFile;
    seed("wav", "pcm16-mono-22050.wav",
         prefixed(0, wavFile(fmtRecord(1, 1, 22050, 16), s16Bytes({0, 1000, -1000, 32767, -32768, 5}))));
    seed("wav", "pcm8-stereo-11025.wav",
         prefixed(5, wavFile(fmtRecord(1, 2, 11025, 8), Bytes{0, 255, 128, 64, 200, 10, 3, 90})));
    seed("wav", "pcm16-stereo-44100.wav",
         prefixed(6, wavFile(fmtRecord(1, 2, 44100, 16), s16Bytes({1, 2, 3, 4, 5, 6, 7, 8, -9, -10}),
                             {{"LIST", text("INFOjunk")}})));
    {
        Bytes fmt;
        auto le16 = [&](int v) {
            fmt.push_back(static_cast<uint8_t>(v));
            fmt.push_back(static_cast<uint8_t>(v >> 8));
        };
        le16(2), le16(1);
        for (uint8_t b : le32(22050))
            fmt.push_back(b);
        for (uint8_t b : le32(22050 * 16 / 22))
            fmt.push_back(b);
        le16(16), le16(4), le16(32), le16(22), le16(7);
        for (int c : {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232})
            le16(c);
        Bytes data;
        for (int block = 0; block < 3; ++block) {
            Bytes b = {static_cast<uint8_t>(block), 16, 0, 100, 0, 50, 0};
            for (int i = 0; i < 9; ++i)
                b.push_back(static_cast<uint8_t>(0x12 + 0x31 * i + block));
            data.insert(data.end(), b.begin(), b.end());
        }
        seed("wav", "msadpcm-mono.wav", prefixed(3, wavFile(fmt, data)));
    }
    {
        OggRecipe mono;
        mono.frames = 3000;
        seed("ogg", "mono-22050.ogg", prefixed(1, encodeOgg(mono)));
        OggRecipe stereo;
        stereo.channels = 2;
        stereo.rate = 44100;
        stereo.frames = 4000;
        stereo.pages = OggPages::PerPacket;
        seed("ogg", "stereo-44100.ogg", prefixed(6, encodeOgg(stereo)));
        OggRecipe slow;
        slow.rate = 8000;
        slow.frames = 1500;
        slow.pages = OggPages::Single;
        seed("ogg", "mono-8000.ogg", prefixed(2, encodeOgg(slow)));
    }

    // The settings file, in both of its forms, for the parser and the store.
    const std::string settings = settingsFile();
    const Bytes wide = utf16le(widen("Windows Registry Editor Version 5.00\r\n\r\n"
                                     "[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2]\r\n"
                                     "\"Name\"=\"Player\"\r\n\"Count\"=dword:00000010\r\n"
                                     "\"Wide\"=hex(2):41,00,42,00,00,00\r\n"
                                     "\"Gone\"=-\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n"));
    for (const char* h : {"regfile", "regstore"}) {
        seed(h, "regedit4.reg", text(settings));
        seed(h, "version5.reg", wide);
    }
    kept("regfile", "many-values.reg", manyValues(100000));

    // The game's state in the store: as the game leaves it, with values out
    // of their bounds, and damaged before its profiles (so that the start
    // salvages what comes first).
    {
        const std::string tidy = stateStore(false);
        seed("state", "profiles.reg", text(tidy));
        seed("state", "out-of-bounds.reg", text(stateStore(true)));
        std::string damaged = tidy;
        damaged.insert(damaged.find("[HKEY_CURRENT_USER\\Software\\Vantrel\\Pelnora 2\\users"), "\"m\"=dword:zz\n");
        seed("state", "damaged-before-profiles.reg", text(damaged));
    }

    // Blob store values.
    seed("blob", "records.bin", blobValue());

    // Translation files (first byte even) and a line-break table (odd).
    const std::u16string entry = u"* 000000: IDT_HELLO\r\n* Description/Context:\r\n* a greeting\r\n*\r\n"
                                 u"- English - 000000\r\nHello there\r\n- French - 000000\r\nBonjour\r\n"
                                 u"- Japanese - 000000\r\n\u3053\u3093\u306B\u3061\u306F\u3002\u300C\u4E00\u300D\r\n"
                                 u"- Korean - 000000\r\n\uAC00\uAC00 \uAC00\r\n"
                                 u"-------- END\r\n"
                                 u"* 000001: IDT_TWO\r\n- English - 000001\r\nline one\r\nline two\r\n--------\r\n"
                                 u"- Chinese - 000001\r\n\u4E00\u4E00(\u4E00)\u3001\u4E00\r\n-------- END\r\n";
    seed("translation", "entries.txt", prefixed(0, utf16le(entry)));
    seed("translation", "linebreak.txt",
         prefixed(1, text("# LineBreak\n0020;SP # space\n3000..303F;ID # range\n4E00;ID\n3001;CL\n"
                          "bad line\n1F600;ID # beyond U+FFFF\n")));

    // Font records followed by the text drawn with them.
    {
        FontBuilder f(16, 2);
        f.range(u' ', u'~', 8).glyph(FontBuilder::GlyphRecipe{u'\u00E9', 1, 9, 1, -2, 10, 20, 8, 12});
        Bytes rec = f.record();
        Bytes t = utf16le(u"Hello, world\nsecond line \u00E9 wraps here and there", false);
        rec.insert(rec.end(), t.begin(), t.end());
        seed("font", "two-pages.bin", rec);
        Bytes small = FontBuilder(10).glyph(u'a', 5).glyph(u'b', 6, 3).record();
        Bytes m = utf16le(u"ab\u0001ba", false);
        small.insert(small.end(), m.begin(), m.end());
        seed("font", "markup.bin", small);
    }
    // Effect shapes: break-up pieces, firework points, waypoint graphs.
    {
        UiBytes shape;
        shape.s16(3);
        shape.f32(0.25f).f32(-0.25f).s16(2);
        for (float v : {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f})
            shape.f32(v);
        shape.f32(-0.3f).f32(0.1f).s16(1);
        for (float v : {0.0f, 0.0f, 0.7f, 0.0f, 0.0f, 2.0f})
            shape.f32(v);
        shape.f32(0).f32(0).s16(0);
        seed("shape", "three-pieces.2dg", shape.b);
        seed("shape", "empty.2dg", Bytes{0, 0});

        UiBytes points;
        points.u16(24);
        for (int i = 0; i < 24; ++i)
            points.f32(std::cos(static_cast<float>(i) * 0.2618f)).f32(std::sin(static_cast<float>(i) * 0.2618f));
        seed("firework", "circle.pt", points.b);
        seed("firework", "empty.pt", Bytes{0, 0});

        // Off-screen entries on both sides, sky nodes, links both ways and one way.
        const int nodes[][2] = {{-50, 100}, {100, 60}, {250, 40}, {400, 80}, {560, 120}, {300, 170}};
        UiBytes graph;
        graph.u32(6);
        for (const auto& n : nodes)
            graph.u32(static_cast<uint32_t>(n[0])).u32(static_cast<uint32_t>(n[1]));
        const std::vector<std::vector<uint32_t>> links = {{1, 5}, {0, 2, 5}, {1, 3}, {2, 4, 5}, {3}, {0, 1, 3}};
        for (const auto& l : links) {
            graph.u32(static_cast<uint32_t>(l.size()));
            for (uint32_t v : l)
                graph.u32(v);
        }
        seed("spline", "six-nodes.spl", graph.b);
        seed("spline", "empty.spl", Bytes{0, 0, 0, 0});
    }
    softDrawSeeds();
    return 0;
}
