/*
 * Builds a complete game data pack in memory from generated pictures, sounds, graphs and shapes,
 * and writes it to disk for tests to load. The list of contents comes from the loader's own
 * tables, so a file added to those tables is generated here as well. The contents are first
 * gathered in a map from pack path to bytes, where the test's edits, omissions and replacements
 * are applied; only then is the map turned into a folder tree and handed to the pack writer.
 */
#include "TinyPack.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include <png.h>

#include "UiBinary.h"
#include "audio/AudioFixtures.h"
#include "engine/QMPackWriter.h"
#include "shell/Loader.h"
#include "shell/LoaderTables.h"
#include "support/ProjectLayout.h"

namespace {

// One channel of 16-bit samples at 22050 a second; four samples last about 0.2 milliseconds.
std::vector<uint8_t> shortWav()
{
    using namespace audiotest;
    return wavFile(fmtRecord(1, 1, 22050, 16), s16Bytes({0, 100, -100, 50}));
}

std::vector<uint8_t> shortOgg(int frames)
{
    audiotest::OggRecipe r;
    r.frames = frames;
    return audiotest::encodeOgg(r);
}

// Adds a node for a backslash path under root.
void place(QMPackNode& root, const std::string& path, std::vector<uint8_t> data)
{
    // Walks down from the root one folder at a time, making those that do not exist yet. For
    // "sfx\ting.wav" the backslash is at 3, so the folder is "sfx", start becomes 4 and the rest,
    // "ting.wav", is the file. A path without a backslash goes straight under the root.
    QMPackNode* dir = &root;
    size_t start = 0;
    for (size_t slash; (slash = path.find('\\', start)) != std::string::npos; start = slash + 1) {
        const std::string name = path.substr(start, slash - start);
        QMPackNode* next = nullptr;
        for (QMPackNode& c : dir->children)
            if (c.directory && c.name == name)
                next = &c;
        if (!next) {
            dir->children.push_back(QMPackNode::folder(name));
            // Taken only after the push, because adding a child may move the ones already there.
            next = &dir->children.back();
        }
        dir = next;
    }
    dir->children.push_back(QMPackNode::file(path.substr(start), std::move(data)));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

std::vector<uint8_t> splineFile(const std::vector<std::pair<int, int>>& nodes)
{
    std::vector<uint8_t> b;
    put32(b, static_cast<uint32_t>(nodes.size()));
    for (auto [x, y] : nodes) {
        // A negative coordinate goes through the cast as two's complement, so -3 is stored as FD
        // FF FF FF.
        put32(b, static_cast<uint32_t>(x));
        put32(b, static_cast<uint32_t>(y));
    }
    // One zero for each node after all the positions, which leaves the nodes unlinked. Two nodes
    // make 4 + 16 + 8 = 28 bytes.
    for (size_t i = 0; i < nodes.size(); ++i)
        put32(b, 0);
    return b;
}

std::vector<uint8_t> tinyPicture(uint32_t rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    uint8_t px[16];
    // All four pixels get the same colour, with red in the top byte: 0xFF2040C0 is red FF, green
    // 20, blue 40 and alpha C0.
    for (int i = 0; i < 4; ++i) {
        px[i * 4 + 0] = static_cast<uint8_t>(rgba >> 24);
        px[i * 4 + 1] = static_cast<uint8_t>(rgba >> 16);
        px[i * 4 + 2] = static_cast<uint8_t>(rgba >> 8);
        px[i * 4 + 3] = static_cast<uint8_t>(rgba);
    }
    // The first call has no buffer and only answers the size needed; the second writes the picture
    // and sets size to the bytes used.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, px, 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px, 0, nullptr);
    out.resize(size);
    return out;
}

uic::UiFile TinyPack::baseUi()
{
    // The project's own layout, compiled by the build: every placeholder and
    // index the game looks up is there.
    return uic::parseUiFile(projectUiBytes());
}

std::map<std::string, std::vector<uint8_t>> TinyPack::files() const
{
    std::map<std::string, std::vector<uint8_t>> out;
    uic::UiFile ui = baseUi();
    if (editUi)
        editUi(ui);
    out[kUiFile] = uic::writeUiFile(ui);
    for (const ImageRow& row : kImages)
        out[row.file] = tinyPicture();
    const std::vector<uint8_t> wav = shortWav();
    const std::vector<uint8_t> ogg = shortOgg(64);
    for (const char* f : kSampleFiles)
        out[f] = isOggPath(f) ? ogg : wav;
    const std::vector<uint8_t> tune = shortOgg(2048);
    for (const char* f : kMusicFiles)
        out[f] = tune;
    for (const GraphRow& row : kGraphs)
        out[row.file] = splineFile({{4, 7}, {-3, 10}});
    // An empty shape set and an empty firework shape are valid files.
    for (const ShapeRow& row : kShapes)
        out[row.file] = {0, 0};
    for (int i = 0; i < kFireworkShapeSlots; ++i)
        out[fireworkShapeFile(i)] = {0, 0};
    // Omissions come before replacements, so a path named in both ends up in the pack with its
    // replaced bytes. A replacement may also add a path that no table lists.
    for (const std::string& m : missing)
        out.erase(m);
    for (const auto& [path, bytes] : replaced)
        out[path] = bytes;
    return out;
}

std::filesystem::path TinyPack::write(const std::filesystem::path& dir) const
{
    QMPackNode root = QMPackNode::folder("");
    for (auto& [path, bytes] : files())
        place(root, path, bytes);
    std::vector<uint8_t> image;
    std::string error;
    QMPackWriter::buildImage(root, &image, &error);
    const std::filesystem::path out = dir / "data.qmp";
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // its path is returned. The folder must exist already, as opening a file does not create one.
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return out;
}
