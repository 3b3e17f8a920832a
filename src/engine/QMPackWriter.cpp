/*
 * Turns a tree of QMPackNodes into a pack image, and can fill that tree from disk, compress the
 * image and write the bytes to a file. The steps chain as scanDirectory, buildImage, gzip and
 * writeFile, each working on the previous result. buildImage has TreeWriter lay out the tree and
 * assign file offsets first, because the data base in the header depends on the finished tree's
 * length; file bytes are copied only after that. Scanning and writing both check depth and name
 * length, so a tree built in memory meets the same limits.
 */
#include "engine/QMPackWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <unistd.h>

#include "engine/QMPack.h"

namespace {

void putU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

void putU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// High byte first, as the reader expects: 0x00000128 becomes 00 00 01 28.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// Collects the tree bytes and, in the same walk, the file contents in the order their offsets were
// given. contents points into the caller's nodes, so these must stay alive and unchanged until
// buildImage has copied the bytes. After a failure the tree is incomplete and only error is of
// use.
struct TreeWriter {
    std::vector<uint8_t> tree;
    uint64_t dataSize = 0;
    std::vector<const std::vector<uint8_t>*> contents;
    std::string error;

    bool putName(const QMPackNode& node, const std::string& where)
    {
        if (node.name.size() > 0xFFFF) {
            error = "name longer than 65535 bytes: " + where;
            return false;
        }
        // The length goes out unmasked; only the name bytes are XORed. Without the check above, a
        // 65536-byte name would be stored with length 0.
        putU16(tree, static_cast<uint32_t>(node.name.size()));
        for (char c : node.name)
            putU8(tree, static_cast<uint8_t>(c) ^ QMPack::kNameMask);
        return true;
    }

    // Appends node and, for a folder, its descendants depth first. The root is depth 0, so a
    // folder at depth 64 is still written and one at 65 is refused. The file branch returns before
    // that check, so files inside the deepest folder pass.
    bool write(const QMPackNode& node, int depth, const std::string& where)
    {
        if (!node.directory) {
            if (node.data.size() > QMPack::kMaxImageSize) {
                error = "file too large for a pack: " + where;
                return false;
            }
            putU8(tree, 0);
            if (!putName(node, where))
                return false;
            putU32(tree, static_cast<uint32_t>(node.data.size()));
            // The offset is the sum of the files before this one, so it is written before dataSize
            // grows: files of 10 and 5 bytes get offsets 0 and 10. That sum has already passed the
            // limit check, so the cast loses nothing.
            putU32(tree, static_cast<uint32_t>(dataSize));
            dataSize += node.data.size();
            if (dataSize > QMPack::kMaxImageSize) {
                error = "the pack would be larger than 2 GiB";
                return false;
            }
            contents.push_back(&node.data);
            return true;
        }
        if (depth > QMPack::kMaxDepth) {
            error = "folders nested deeper than 64 levels: " + where;
            return false;
        }
        putU8(tree, 1);
        if (!putName(node, where))
            return false;
        for (const QMPackNode& child : node.children)
            if (!write(child, depth + 1, where.empty() ? child.name : where + "\\" + child.name))
                return false;
        // Closes the child list, even an empty one; without it a reader would take the folder's
        // next sibling for another child.
        putU8(tree, 0xFF);
        return true;
    }
};

} // namespace

QMPackNode QMPackNode::file(std::string name, std::vector<uint8_t> data)
{
    QMPackNode n;
    n.name = std::move(name);
    n.data = std::move(data);
    return n;
}

QMPackNode QMPackNode::file(std::string name, const std::string& text)
{
    return file(std::move(name), std::vector<uint8_t>(text.begin(), text.end()));
}

QMPackNode QMPackNode::folder(std::string name, std::vector<QMPackNode> children)
{
    QMPackNode n;
    n.name = std::move(name);
    n.directory = true;
    n.children = std::move(children);
    return n;
}

// image is touched only once the checks have passed. A nameless root holding one 3-byte file "a"
// gives a tree of 3 + 12 + 1 = 16 bytes, so the data base is 24 + 16 = 40 and the total 43.
bool QMPackWriter::buildImage(const QMPackNode& root, std::vector<uint8_t>* image, std::string* error)
{
    if (!root.directory) {
        if (error)
            *error = "the root of a pack must be a folder";
        return false;
    }
    TreeWriter w;
    if (!w.write(root, 0, "")) {
        if (error)
            *error = w.error;
        return false;
    }
    uint64_t dataBase = QMPack::kHeaderSize + w.tree.size();
    uint64_t total = dataBase + w.dataSize;
    if (total > QMPack::kMaxImageSize) {
        if (error)
            *error = "the pack would be larger than 2 GiB";
        return false;
    }
    image->clear();
    image->reserve(static_cast<size_t>(total));
    // These six words must add up to kHeaderSize, from which dataBase was computed.
    putU32(*image, 0);
    putU32(*image, static_cast<uint32_t>(total));
    putU32(*image, 0);
    putU32(*image, 0);
    putU32(*image, static_cast<uint32_t>(dataBase));
    putU32(*image, 0);
    image->insert(image->end(), w.tree.begin(), w.tree.end());
    // contents runs in the order the offsets were handed out, so plain concatenation puts the
    // bytes where the entries say.
    for (const std::vector<uint8_t>* c : w.contents)
        image->insert(image->end(), c->begin(), c->end());
    return true;
}

// An empty result means failure, since even an empty image compresses to a gzip header and
// trailer.
std::vector<uint8_t> QMPackWriter::gzip(const std::vector<uint8_t>& image, int level)
{
    z_stream zs{};
    // 15 window bits plus 16 asks for a gzip wrapper with a zeroed header.
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound leaves room for the whole result, so a single deflate call with Z_FINISH can
    // complete.
    std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(image.size())) + 64);
    zs.next_in = const_cast<Bytef*>(image.data());
    zs.avail_in = static_cast<uInt>(image.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(produced);
    return out;
}

namespace {

// Folds only A to Z, the same rule by which QMFILE::findChild matches names.
std::string lowerAscii(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Fills node from dir and recurses into subfolders. error must not be null here; scanDirectory
// sees to that.
bool scanInto(const std::filesystem::path& dir, QMPackNode* node, int depth, std::string* error)
{
    namespace fs = std::filesystem;
    if (depth > QMPack::kMaxDepth) {
        *error = "folders nested deeper than 64 levels: " + dir.string();
        return false;
    }
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(dir, ec), endIt; !ec && it != endIt; it.increment(ec))
        entries.push_back(it->path());
    // A failed open or increment also ends the loop above, so ec tells an unreadable folder from a
    // finished one.
    if (ec) {
        *error = "cannot read folder " + dir.string() + ": " + ec.message();
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

    std::map<std::string, std::string> seen; // lower-case name -> name
    for (const fs::path& p : entries) {
        std::string name = p.filename().string();
        if (name.find('\\') != std::string::npos) {
            *error = "name holds a backslash, which the pack uses as its separator: " + p.string();
            return false;
        }
        if (name.size() > 0xFFFF) {
            *error = "name longer than 65535 bytes: " + p.string();
            return false;
        }
        auto [it, fresh] = seen.emplace(lowerAscii(name), name);
        if (!fresh) {
            *error = "names differ only in letter case: " + (dir / it->second).string() + " and " + p.string();
            return false;
        }
        // status follows symbolic links, so a linked folder is scanned like a real one and counts
        // toward the depth limit.
        fs::file_status st = fs::status(p, ec);
        if (ec) {
            *error = "cannot read " + p.string() + ": " + ec.message();
            return false;
        }
        if (fs::is_directory(st)) {
            QMPackNode sub = QMPackNode::folder(name);
            if (!scanInto(p, &sub, depth + 1, error))
                return false;
            node->children.push_back(std::move(sub));
        } else if (fs::is_regular_file(st)) {
            std::ifstream in(p, std::ios::binary);
            std::vector<uint8_t> data;
            if (in) {
                uintmax_t size = fs::file_size(p, ec);
                if (!ec && size > QMPack::kMaxImageSize) {
                    *error = "file too large for a pack: " + p.string();
                    return false;
                }
                data.resize(ec ? 0 : static_cast<size_t>(size));
                in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
                // A file that changed size while being read is a read error.
                if (static_cast<size_t>(in.gcount()) != data.size() || in.peek() != std::ifstream::traits_type::eof())
                    in.setstate(std::ios::failbit);
            }
            // Meeting the end in peek sets only eofbit, which !in ignores, so a file read whole
            // passes.
            if (!in || ec) {
                *error = "cannot read file " + p.string();
                return false;
            }
            node->children.push_back(QMPackNode::file(name, std::move(data)));
        } else {
            *error = "neither a file nor a folder: " + p.string();
            return false;
        }
    }
    return true;
}

} // namespace

bool QMPackWriter::scanDirectory(const std::filesystem::path& dir, QMPackNode* root, std::string* error)
{
    // scanInto writes its messages unconditionally, so a null error is replaced by a local string.
    std::string dummy;
    std::string* err = error ? error : &dummy;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        *err = "not a folder: " + dir.string();
        return false;
    }
    *root = QMPackNode::folder("");
    return scanInto(dir, root, 0, err);
}

bool QMPackWriter::writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string* error)
{
    std::string dummy;
    std::string* err = error ? error : &dummy;
    // The temporary file sits in the same folder as path, so the rename need not cross file
    // systems; the process id keeps two processes apart. Process 42 writing data.bin uses
    // data.bin.tmp42.
    std::filesystem::path tmp = path;
    tmp += ".tmp" + std::to_string(static_cast<long>(getpid()));
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *err = "cannot create " + tmp.string();
        return false;
    }
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Each call stands before "&& ok" so that it runs even after an earlier failure; fclose must
    // run to release f. fsync precedes the rename so that path is not switched to data still
    // unflushed.
    ok = std::fflush(f) == 0 && ok;
    ok = fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok)
        std::filesystem::rename(tmp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        *err = "cannot write " + path.string();
        return false;
    }
    return true;
}
