/*
 * Checks the pack reader by building images in memory with QMPackWriter, saving them to a fresh
 * directory and opening them with QMPack. Intact packs, gzipped or raw, are probed through
 * openFile(). Damaged ones start from a valid image or gzip stream, have bytes patched or cut at
 * known positions, and are expected to fail with a fitting error. Header and tree numbers are
 * big-endian, while streams read file contents little-endian. The caller owns the streams that
 * openFile() returns, hence the unique_ptr around them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMPack.h"
#include "engine/QMPackWriter.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed build is reported but does not stop the test, so the caller may then go on with an
// incomplete image.
Bytes imageOf(const QMPackNode& root)
{
    Bytes image;
    std::string error;
    EXPECT_TRUE(QMPackWriter::buildImage(root, &image, &error)) << error;
    return image;
}

std::string save(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes)
{
    std::filesystem::path p = dir / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    // An empty vector may have a null data pointer, so nothing is written and a file of zero bytes
    // results.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing flushes the bytes, so the pack can open the file as soon as the path is returned.
    std::fclose(f);
    return p.string();
}

// Overwrites four bytes in place, most significant first: 44 becomes 00 00 00 2C. The bytes must
// already exist, as the vector is not grown.
void putBE32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Everything a stream holds, or "<null>" when there is no stream.
std::string contents(QMPack& pack, const char* path)
{
    std::unique_ptr<QMBuffer> s(pack.openFile(path));
    if (!s)
        return "<null>";
    // The distance from position to end is what remains to be read, which for a fresh stream is
    // the whole file.
    std::string out(static_cast<size_t>(s->end - s->position), '\0');
    s->readBytes(out.data(), static_cast<int32_t>(out.size()));
    return out;
}

// A tree that covers the lookup rules: nested folders, an empty folder, a zero-size file, and a
// root file whose name "ui/ui.uie" looks like the path to the file inside ui.
QMPackNode sampleTree()
{
    return QMPackNode::folder(
        "", {
                QMPackNode::folder("ui", {QMPackNode::file("ui.uie", "layout")}),
                QMPackNode::folder("sfx", {QMPackNode::folder("beach", {QMPackNode::file("Wave.wav", "splash")})}),
                QMPackNode::file("top.txt", "top"),
                QMPackNode::file("ui/ui.uie", "slash is a letter"),
                QMPackNode::folder("empty"),
                QMPackNode::file("zero.bin", ""),
                // Two names that differ only in case: the later one is found.
                QMPackNode::file("Twin.txt", "first"),
                QMPackNode::file("twin.TXT", "second"),
            });
}

class PackLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = save(testsupport::freshDir("pack"), "data.qmp", QMPackWriter::gzip(imageOf(sampleTree())));
        // If the pack does not open, the fatal failure here keeps GoogleTest from running the test
        // body.
        ASSERT_TRUE(pack.open(path.c_str())) << pack.lastError();
    }
    std::string path;
    QMPack pack;
};

TEST_F(PackLookup, PathsAreSplitAtBackslashesAndMatchedIgnoringCase)
{
    struct Case {
        const char* path;
        const char* expect;
    };
    const Case cases[] = {
        {"ui\\ui.uie", "layout"},
        {"UI\\UI.UIE", "layout"},
        {"sfx\\BEACH\\wave.WAV", "splash"},
        {"ui/ui.uie", "slash is a letter"}, // a forward slash is part of the name
        {"UI/UI.UIE", "slash is a letter"},
        {"twin.txt", "second"},
        {"top.txt", "top"},
        {"ui", "<null>"},         // a directory
        {"sfx\\beach", "<null>"}, // a directory
        {"top.txt\\x", "<null>"}, // through a file
        {"ui\\", "<null>"},
        {"\\ui\\ui.uie", "<null>"},
        {"missing", "<null>"},
        {"ui\\missing", "<null>"},
        {"", "<null>"},
        {"empty\\anything", "<null>"},
    };
    // A miss shows up as the text "<null>", so a single comparison covers both found and missing
    // paths.
    for (const Case& c : cases)
        EXPECT_EQ(contents(pack, c.path), c.expect) << c.path;
    EXPECT_EQ(pack.openFile(nullptr), nullptr);
}

// An empty file is still a file: it yields a stream with nothing in it, not a null pointer, and
// the first read throws.
TEST_F(PackLookup, ZeroSizeFileGivesAnEmptyStream)
{
    std::unique_ptr<QMBuffer> s(pack.openFile("zero.bin"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->end - s->position, 0);
    bool threw = false;
    try {
        s->readU8();
    } catch (IOException* e) {
        // The exception arrives as a pointer, so the catcher has to free it.
        deleteException(e);
        threw = true;
    }
    EXPECT_TRUE(threw);
}

TEST_F(PackLookup, TreeKeepsFoldersAndReadsLittleEndianViews)
{
    QMFILE* empty = pack.root()->findChild("EMPTY");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isDirectory());
    EXPECT_EQ(empty->firstChild, nullptr);

    // Lookups from a given folder, and the stream is a view into the image.
    QMFILE* ui = pack.root()->findChild("ui");
    // The search starts at the given folder, so the path is just the file name, without "ui\\" in
    // front.
    std::unique_ptr<QMBuffer> s(pack.openFile("ui.uie", ui));
    ASSERT_TRUE(s);
    // Kind 2 is the stream over pack memory that the cast below relies on; a loose file answers 1
    // instead.
    EXPECT_EQ(s->kind(), 2);
    const uint8_t* at = static_cast<QMByteBuffer*>(s.get())->memory();
    // The stream's memory lies inside the pack's image, not in a copy, so the pack must stay open
    // while the stream is in use.
    EXPECT_GE(at, pack.image());
    EXPECT_LT(at, pack.image() + pack.imageSize());
    // The first two letters of "layout" are 0x6C and 0x61, which read low byte first give 0x616C.
    EXPECT_EQ(s->readU16(), 'l' | ('a' << 8));
}

TEST(Pack, UncompressedPackOpensLikeACompressedOne)
{
    auto dir = testsupport::freshDir("raw");
    QMPack pack;
    // The path is a temporary string that lives until the end of this full expression, so its
    // c_str() stays valid during open().
    ASSERT_TRUE(pack.open(save(dir, "raw.qmp", imageOf(sampleTree())).c_str())) << pack.lastError();
    EXPECT_EQ(contents(pack, "ui\\ui.uie"), "layout");
}

// The smallest useful image: the root folder holding one file "f" = "abc".
// Layout: header 0..23, root at 24 (kind, u16 name length 0), the file entry
// at 27 (kind, length, 1 name byte, size at 31, offset at 35), end mark at
// 39, data base 40, image size 43.
Bytes oneFileImage()
{
    Bytes image = imageOf(QMPackNode::folder("", {QMPackNode::file("f", "abc")}));
    // The damage cases patch fixed positions, so a change in the writer's layout should show here
    // first.
    EXPECT_EQ(image.size(), 43u);
    return image;
}

TEST(Pack, DamagedPacksFailToOpenAndSayWhy)
{
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        const char* reason; // a word the error must contain
    };
    const Case cases[] = {
        {"size word off by one",
         [] {
             Bytes b = oneFileImage();
             // The word at 4 holds the image size, which is really 43.
             putBE32(b, 4, 44);
             return b;
         },
         "size"},
        {"file past the image end",
         [] {
             Bytes b = oneFileImage();
             // The data area is the 3 bytes at 40..42. Offset 1 plus size 3 ends one byte beyond
             // it.
             putBE32(b, 35, 1);
             return b;
         },
         "outside"},
        {"negative file size",
         [] {
             Bytes b = oneFileImage();
             // Read as a signed 32-bit number this is -1.
             putBE32(b, 31, 0xFFFFFFFF);
             return b;
         },
         "outside"},
        {"negative offset",
         [] {
             Bytes b = oneFileImage();
             putBE32(b, 35, 0x80000000);
             return b;
         },
         "outside"},
        {"offset and size wrap",
         [] {
             Bytes b = oneFileImage();
             // The two add up to 0xFFFFFFFE, which is -2 in signed 32-bit arithmetic and would
             // slip through a simple "end within image" test.
             putBE32(b, 31, 0x7FFFFFFF);
             putBE32(b, 35, 0x7FFFFFFF);
             return b;
         },
         "outside"},
        {"data base past the end",
         [] {
             Bytes b = oneFileImage();
             // The word at 16 holds the data base; 44 is one past the end of the 43-byte image.
             putBE32(b, 16, 44);
             return b;
         },
         "data base"},
        {"tree cut short, size word agreeing",
         [] {
             Bytes b = oneFileImage();
             // The cut falls inside the size field at 31..34. The two header words are then set to
             // agree with it, so the failure has to come from reading the tree.
             b.resize(33);
             putBE32(b, 4, 33);
             putBE32(b, 16, 33);
             return b;
         },
         "ends"},
        {"root is a file",
         [] {
             Bytes b = oneFileImage();
             // Removing three bytes moves the file entry to 24, where the root belongs, and its
             // end mark from 39 to 36. Once that is gone as well, the data starts at 36, which the
             // header is told below.
             b.erase(b.begin() + 24, b.begin() + 27); // drop the root folder's header
             b.erase(b.begin() + 36);                 // and its end mark
             putBE32(b, 4, static_cast<uint32_t>(b.size()));
             putBE32(b, 16, 36);
             return b;
         },
         "root"},
        {"root is an end mark",
         [] {
             Bytes b = oneFileImage();
             b[24] = 0xFF;
             return b;
         },
         "root"},
        {"shorter than a header", [] { return Bytes(23, 0); }, "header"},
        {"empty file", [] { return Bytes(); }, "header"},
        {"gzip cut in the middle",
         [] {
             Bytes g = QMPackWriter::gzip(imageOf(sampleTree()));
             g.resize(g.size() / 2);
             return g;
         },
         "damaged"},
        {"gzip without its trailer",
         [] {
             Bytes g = QMPackWriter::gzip(imageOf(sampleTree()));
             // A gzip stream ends in eight bytes: a four-byte CRC, then a four-byte length.
             g.erase(g.end() - 8, g.end());
             return g;
         },
         "damaged"},
        // The image inflates intact and its size word matches; only the CRC
        // tells the damage.
        {"gzip CRC flipped",
         [] {
             Bytes g = QMPackWriter::gzip(imageOf(sampleTree()));
             // The CRC takes up the bytes from size - 8 to size - 5, so this flips one bit in its
             // third byte.
             g[g.size() - 6] ^= 0x10;
             return g;
         },
         "damaged"},
        // The length trailer doubles as the image buffer's size hint.
        {"gzip length trailer forged",
         [] {
             Bytes g = QMPackWriter::gzip(imageOf(sampleTree()));
             // The length is stored low byte first, so the last byte is the highest: the file now
             // claims about 2 GB.
             g[g.size() - 1] = 0x7F;
             return g;
         },
         "damaged"},
        {"gzip data bit flipped",
         [] {
             Bytes g = QMPackWriter::gzip(imageOf(sampleTree()));
             // A bit flipped in the compressed data can show up as more than one kind of error, so
             // the empty reason below accepts any text.
             g[g.size() / 2] ^= 0x01;
             return g;
         },
         ""},
    };
    auto dir = testsupport::freshDir("bad");
    int n = 0;
    for (const Case& c : cases) {
        QMPack pack;
        std::string path = save(dir, "bad" + std::to_string(n++) + ".qmp", c.make());
        EXPECT_FALSE(pack.open(path.c_str())) << c.what;
        // A failed open must leave the pack closed and without an image, not holding half-read
        // data.
        EXPECT_FALSE(pack.isOpen()) << c.what;
        EXPECT_EQ(pack.image(), nullptr) << c.what;
        EXPECT_NE(pack.lastError().find(c.reason), std::string::npos) << c.what << ": " << pack.lastError();
    }
    QMPack pack;
    EXPECT_FALSE(pack.open((dir / "missing.qmp").c_str()));
    EXPECT_FALSE(pack.open(nullptr));
}

// A chain of folders depth deep with one file at the bottom.
QMPackNode chain(int depth)
{
    QMPackNode node = QMPackNode::file("leaf", "deep");
    for (int i = 0; i < depth; ++i)
        node = QMPackNode::folder("d", {std::move(node)});
    // The unnamed root comes on top of the depth folders named "d", so it does not count towards
    // depth here.
    return QMPackNode::folder("", {std::move(node)});
}

Bytes chainImage(int depth)
{
    // Built by hand past the writer's own limit: each folder is kind 1 with
    // an empty name, closed by an end mark.
    Bytes tree;
    // One more than depth, as the root is a folder too. At depth 100000 that makes 100001 folders
    // of 4 bytes each, plus the header: 400028 bytes.
    for (int i = 0; i <= depth; ++i)
        tree.insert(tree.end(), {1, 0, 0});
    for (int i = 0; i <= depth; ++i)
        tree.push_back(0xFF);
    Bytes image(24, 0);
    image.insert(image.end(), tree.begin(), tree.end());
    putBE32(image, 4, static_cast<uint32_t>(image.size()));
    // The data base equals the image size, which means an empty data area; the tree holds no
    // files.
    putBE32(image, 16, static_cast<uint32_t>(image.size()));
    return image;
}

TEST(Pack, TreeDepthIsBounded)
{
    auto dir = testsupport::freshDir("deep");
    QMPack pack;
    // Exactly kMaxDepth folders below the root are accepted by both writer and reader; one more is
    // refused by the writer further down.
    ASSERT_TRUE(pack.open(save(dir, "ok.qmp", imageOf(chain(QMPack::kMaxDepth))).c_str())) << pack.lastError();
    std::string path;
    for (int i = 0; i < QMPack::kMaxDepth; ++i)
        path += "d\\";
    EXPECT_EQ(contents(pack, (path + "leaf").c_str()), "deep");

    std::string error;
    Bytes image;
    EXPECT_FALSE(QMPackWriter::buildImage(chain(QMPack::kMaxDepth + 1), &image, &error));
    EXPECT_NE(error.find("deeper"), std::string::npos);

    QMPack deep;
    // The reader has to enforce the limit itself, since this image did not pass through the
    // writer. A recursive reader without a limit could run out of stack on it.
    EXPECT_FALSE(deep.open(save(dir, "deep.qmp", chainImage(100000)).c_str()));
    EXPECT_NE(deep.lastError().find("deeper"), std::string::npos);
}

TEST(Pack, ReopeningReplacesTheOldPack)
{
    auto dir = testsupport::freshDir("reopen");
    std::string a = save(dir, "a.qmp", imageOf(QMPackNode::folder("", {QMPackNode::file("a", "A")})));
    std::string b = save(dir, "b.qmp", imageOf(QMPackNode::folder("", {QMPackNode::file("b", "B")})));
    QMPack pack;
    ASSERT_TRUE(pack.open(a.c_str()));
    ASSERT_TRUE(pack.open(b.c_str()));
    EXPECT_EQ(contents(pack, "a"), "<null>");
    EXPECT_EQ(contents(pack, "b"), "B");
    // A failed open also drops the pack that was open before; the old one is not kept as a
    // fallback.
    EXPECT_FALSE(pack.open((dir / "none").c_str()));
    EXPECT_FALSE(pack.isOpen());
}

TEST(Pack, RelativePathsResolveAgainstTheBaseDirectoryWithoutChangingIt)
{
    auto dir = testsupport::freshDir("base");
    save(dir, "data.qmp", QMPackWriter::gzip(imageOf(sampleTree())));
    std::filesystem::create_directories(dir / "loose" / "sub");
    save(dir / "loose" / "sub", "x.bin", Bytes{1, 2, 3, 4});
    auto before = std::filesystem::current_path();

    // With no pack open, openFile() looks on disk instead, below the loose folder inside the base
    // directory.
    QMPack closed;
    closed.setBaseDirectory(dir.c_str());
    closed.setLooseFolder("loose");
    // No pack open: the path is a loose file, read little-endian.
    std::unique_ptr<QMBuffer> s(closed.openFile("sub\\x.bin"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind(), 1);
    EXPECT_EQ(s->readU32(), 0x04030201u);
    EXPECT_EQ(closed.openFile("sub\\missing.bin"), nullptr);
    EXPECT_EQ(closed.openFile(nullptr), nullptr);

    QMPack pack;
    pack.setBaseDirectory(dir.c_str());
    EXPECT_TRUE(pack.open("data.qmp")) << pack.lastError();
    // The base directory is applied to the path itself; the process's working directory stays as
    // it was.
    EXPECT_EQ(std::filesystem::current_path(), before);
}

} // namespace

// Looks at the buffer size picked before inflating. The length at the end of a gzip file is just a
// claim, so it may be believed only as far as the compressed size could really expand.
TEST(Pack, TheFirstBufferBelievesOnlyWhatTheFileCanHold)
{
    auto dir = testsupport::freshDir("hint");
    // Bytes that barely compress, so the honest file is large enough to
    // announce more than the default first buffer.
    Bytes noisy(9u << 20);
    uint32_t x = 12345;
    for (uint8_t& b : noisy) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so higher bits are taken to
        // keep the data hard to compress.
        b = static_cast<uint8_t>(x >> 23);
    }
    const Bytes small = imageOf(sampleTree());
    auto claiming = [&](uint32_t size) {
        Bytes g = QMPackWriter::gzip(small);
        // Replaces the length trailer, low byte first, and leaves the compressed data and CRC
        // intact.
        for (int i = 0; i < 4; ++i)
            g[g.size() - 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        return g;
    };
    const Bytes lie = claiming(512u << 20);
    struct Case {
        const char* what;
        Bytes file;
        size_t most;  // the first buffer may not be larger
        size_t least; // nor smaller
    };
    // Equal bounds demand an exact size: the content plus one byte. Deflate expands at most about
    // 1032 to 1, which caps the lying files. The 4 GiB claim also catches 32-bit arithmetic, where
    // 0xFFFFFFFF + 1 would become 0, below the lower bound. Both lies have the same file size, as
    // only trailer bytes differ, so lie.size() serves for both.
    const Case cases[] = {
        {"raw image", small, small.size() + 1, small.size() + 1},
        {"honest large gzip", QMPackWriter::gzip(noisy, 1), noisy.size() + 1, noisy.size() + 1},
        {"small gzip claiming 512 MiB", lie, lie.size() * 1032 + 1, 1},
        {"small gzip claiming 4 GiB", claiming(0xFFFFFFFFu), lie.size() * 1032 + 1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = save(dir, "p" + std::to_string(n++) + ".qmp", c.file);
        size_t first = QMPack::initialCapacity(path);
        EXPECT_LE(first, c.most) << c.what;
        EXPECT_GE(first, c.least) << c.what;
    }
    QMPack pack;
    EXPECT_FALSE(pack.open(save(dir, "lie.qmp", lie).c_str())) << "the stream's own length check still fails it";
    EXPECT_TRUE(pack.open(save(dir, "raw.qmp", small).c_str())) << pack.lastError();
}
