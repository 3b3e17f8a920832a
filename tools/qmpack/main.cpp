// qmpack: the data pack tool.
//   qmpack pack DIR OUT       write the folder DIR as the pack OUT
//   qmpack list PACK          print every entry with its size
//   qmpack extract PACK DIR   write every file of PACK under DIR
//   qmpack verify PACK        open PACK and read every file back
// Packs are read with the game's own reader, so a pack this tool accepts is
// one the game accepts. Exit status 0 on success, 1 on any failure, 2 on bad
// usage.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Exception.h"
#include "engine/QMPack.h"
#include "engine/QMPackWriter.h"

namespace fs = std::filesystem;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qmpack pack DIR OUT\n"
                         "       qmpack list PACK\n"
                         "       qmpack extract PACK DIR\n"
                         "       qmpack verify PACK\n");
    return 2;
}

int fail(const std::string& what)
{
    std::fprintf(stderr, "qmpack: %s\n", what.c_str());
    return 1;
}

bool openPack(QMPack& pack, const char* path)
{
    if (pack.open(path))
        return true;
    std::fprintf(stderr, "qmpack: %s: %s\n", path, pack.lastError().c_str());
    return false;
}

// Children in the order written (the tree keeps them reversed).
std::vector<QMFILE*> childrenInFileOrder(const QMFILE* dir)
{
    std::vector<QMFILE*> out;
    for (QMFILE* c = dir->firstChild; c; c = c->nextSibling)
        out.insert(out.begin(), c);
    return out;
}

std::string join(const std::string& parent, const char* name)
{
    return parent.empty() ? std::string(name) : parent + "\\" + name;
}

int cmdPack(const char* dir, const char* out)
{
    QMPackNode root;
    std::string error;
    if (!QMPackWriter::scanDirectory(dir, &root, &error))
        return fail(error);
    std::vector<uint8_t> image;
    if (!QMPackWriter::buildImage(root, &image, &error))
        return fail(error);
    std::vector<uint8_t> packed = QMPackWriter::gzip(image);
    if (packed.empty())
        return fail("compression failed");
    if (!QMPackWriter::writeFile(out, packed, &error))
        return fail(error);
    // Read it back as the game will, so a pack that would not load never
    // leaves the tool as a success.
    QMPack check;
    if (!check.open(out))
        return fail(std::string(out) + ": written but does not read back: " + check.lastError());
    return 0;
}

void listDir(const QMFILE* dir, const std::string& path)
{
    for (const QMFILE* c : childrenInFileOrder(dir)) {
        std::string p = join(path, c->name.c_str());
        if (c->isDirectory()) {
            std::printf("%12s  %s\\\n", "", p.c_str());
            listDir(c, p);
        } else {
            std::printf("%12d  %s\n", c->size, p.c_str());
        }
    }
}

int cmdList(const char* packPath)
{
    QMPack pack;
    if (!openPack(pack, packPath))
        return 1;
    listDir(pack.root(), "");
    return 0;
}

// A stored name becomes a file name only when it cannot leave its folder.
bool safeName(const char* name)
{
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/') &&
           !std::strchr(name, '\\');
}

bool readAll(QMPack& pack, const char* name, QMFILE* dir, std::vector<uint8_t>* out)
{
    std::unique_ptr<QMBuffer> s(pack.openFile(name, dir));
    if (!s)
        return false;
    out->resize(static_cast<size_t>(s->end - s->position));
    try {
        s->readBytes(out->data(), static_cast<int32_t>(out->size()));
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    return true;
}

bool extractDir(QMPack& pack, QMFILE* dir, const fs::path& outDir, const std::string& path)
{
    // Walk in lookup order: of names that differ only in case the reader
    // finds the first, so that is the one extracted.
    std::set<std::string> done;
    for (QMFILE* c = dir->firstChild; c; c = c->nextSibling) {
        std::string p = join(path, c->name.c_str());
        if (!safeName(c->name.c_str())) {
            std::fprintf(stderr, "qmpack: refusing to extract an entry named \"%s\" (in \"%s\")\n", c->name.c_str(),
                         path.c_str());
            return false;
        }
        std::string key = c->name.c_str();
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        if (!done.insert(key).second) {
            std::fprintf(stderr, "qmpack: skipping %s: hidden by an entry of the same name\n", p.c_str());
            continue;
        }
        fs::path target = outDir / c->name.c_str();
        std::error_code ec;
        if (c->isDirectory()) {
            fs::create_directories(target, ec);
            if (ec) {
                std::fprintf(stderr, "qmpack: cannot create %s: %s\n", target.c_str(), ec.message().c_str());
                return false;
            }
            if (!extractDir(pack, c, target, p))
                return false;
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!readAll(pack, c->name.c_str(), dir, &bytes)) {
            std::fprintf(stderr, "qmpack: cannot read %s from the pack\n", p.c_str());
            return false;
        }
        std::string error;
        if (!QMPackWriter::writeFile(target, bytes, &error)) {
            std::fprintf(stderr, "qmpack: %s\n", error.c_str());
            return false;
        }
    }
    return true;
}

int cmdExtract(const char* packPath, const char* outDir)
{
    QMPack pack;
    if (!openPack(pack, packPath))
        return 1;
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec)
        return fail(std::string("cannot create ") + outDir + ": " + ec.message());
    return extractDir(pack, pack.root(), outDir, "") ? 0 : 1;
}

struct Tally {
    long files = 0, folders = 0;
    long long bytes = 0;
    bool ok = true;
};

void verifyDir(QMPack& pack, QMFILE* dir, const std::string& path, Tally& t)
{
    for (QMFILE* c = dir->firstChild; c; c = c->nextSibling) {
        std::string p = join(path, c->name.c_str());
        if (c->isDirectory()) {
            ++t.folders;
            verifyDir(pack, c, p, t);
            continue;
        }
        ++t.files;
        t.bytes += c->size;
        // Through the full path, exactly as the game asks for it. An entry
        // the path leads elsewhere is legal in a pack but unreachable.
        std::unique_ptr<QMBuffer> s(pack.openFile(p.c_str()));
        const uint8_t* expected = pack.image() + pack.dataBase() + c->offset;
        if (!s || static_cast<QMByteBuffer*>(s.get())->memory() != expected || s->end != c->size) {
            std::fprintf(stderr, "qmpack: warning: %s cannot be reached by its path\n", p.c_str());
            continue;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(c->size));
        if (s->readSome(bytes.data(), c->size) != c->size) {
            std::fprintf(stderr, "qmpack: %s: cannot read all %d bytes\n", p.c_str(), c->size);
            t.ok = false;
        }
    }
}

int cmdVerify(const char* packPath)
{
    QMPack pack;
    if (!openPack(pack, packPath))
        return 1;
    Tally t;
    verifyDir(pack, pack.root(), "", t);
    if (!t.ok)
        return 1;
    std::printf("%s: ok, %ld files in %ld folders, %lld bytes\n", packPath, t.files, t.folders, t.bytes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string cmd = argv[1];
    if (cmd == "pack" && argc == 4)
        return cmdPack(argv[2], argv[3]);
    if (cmd == "list" && argc == 3)
        return cmdList(argv[2]);
    if (cmd == "extract" && argc == 4)
        return cmdExtract(argv[2], argv[3]);
    if (cmd == "verify" && argc == 3)
        return cmdVerify(argv[2]);
    return usage();
}
