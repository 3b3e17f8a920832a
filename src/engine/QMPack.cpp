#include "engine/QMPack.h"

#include <sys/mman.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/Exception.h"
#include "engine/QMFileBuffer.h"

namespace {

// The first image buffer holds a typical pack in one allocation.
constexpr size_t kFirstCapacity = size_t{8} << 20;
// gzread is handed the whole free room, but at most this much per call.
constexpr size_t kMaxRead = size_t{1} << 30;
// Deflate cannot give more than about 1032 bytes for every byte it takes
// (258-byte matches coded in two bits each), so a gzip file's size bounds
// what it can decompress to, and so what its trailer can honestly announce.
constexpr size_t kMaxDeflateRatio = 1032;
// zlib's own input buffer; larger than its default to read fewer times.
constexpr unsigned kGzBuffer = 256u << 10;

// zlib puts the file's path in front of its message; the caller already
// knows the path.
std::string zlibReason(const char* msg)
{
    std::string m = msg ? msg : "";
    size_t colon = m.rfind(": ");
    return colon == std::string::npos ? m : m.substr(colon + 2);
}

// Has the kernel give the image's pages at once, written to, before inflate
// fills them: one call in place of a fault for every 4 KiB page. 2 MiB pages
// would be fewer still, but asking for them (MADV_HUGEPAGE) lets a fault wait
// while the kernel compacts memory to find one, which on a busy machine took
// the open to twice bare inflate's time; these pages are ordinary ones, had
// without compaction. A hint, so a refusal (a kernel before 5.14) changes
// nothing: the pages then come as the image is written.
void prefaultPages(void* block, size_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(block) & ~(kPage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(block) + size + kPage - 1) & ~(kPage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)size;
#endif
}

int foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool sameNameNoCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (foldAscii(static_cast<unsigned char>(a[i])) != foldAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

QMFILE::~QMFILE()
{
    QMFILE* child = firstChild;
    while (child) {
        QMFILE* next = child->nextSibling;
        delete child;
        child = next;
    }
}

void QMFILE::addChild(QMFILE* entry)
{
    entry->parent = this;
    entry->nextSibling = firstChild;
    firstChild = entry;
}

QMFILE* QMFILE::findChild(const char* wanted) const
{
    if (!wanted)
        return nullptr;
    return findChild(wanted, std::strlen(wanted));
}

QMFILE* QMFILE::findChild(const char* wanted, size_t length) const
{
    if (!wanted)
        return nullptr;
    for (QMFILE* child = firstChild; child; child = child->nextSibling)
        if (sameNameNoCase(child->name.c_str(), static_cast<size_t>(child->name.length()), wanted, length))
            return child;
    return nullptr;
}

size_t QMPack::initialCapacity(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return kFirstCapacity;
    uint8_t magic[2] = {0, 0};
    uint8_t tail[4] = {0, 0, 0, 0};
    bool gzip = std::fread(magic, 1, 2, f) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    long fileSize = std::fseek(f, 0, SEEK_END) == 0 ? std::ftell(f) : -1;
    size_t hint = 0;
    if (gzip && std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4)
        hint = static_cast<size_t>(tail[0]) | static_cast<size_t>(tail[1]) << 8 | static_cast<size_t>(tail[2]) << 16 |
               static_cast<size_t>(tail[3]) << 24;
    std::fclose(f);
    if (fileSize < 0)
        return kFirstCapacity;
    // One byte beyond the image shows the end of the stream in one read.
    const size_t bound = static_cast<size_t>(fileSize) * (gzip ? kMaxDeflateRatio : 1) + 1;
    if (hint >= kFirstCapacity && hint < bound)
        return hint + 1;
    return bound < kFirstCapacity ? bound : kFirstCapacity;
}

QMPack::QMPack() = default;

QMPack::~QMPack() { close(); }

void QMPack::close()
{
    delete root_;
    root_ = nullptr;
    if (ownsImage_)
        std::free(image_);
    ownsImage_ = false;
    image_ = nullptr;
    imageSize_ = 0;
    dataBase_ = 0;
    looseFolder_.clear();
}

void QMPack::setBaseDirectory(const char* dir) { baseDirectory_ = dir ? dir : ""; }

void QMPack::setLooseFolder(const char* folder) { looseFolder_ = folder ? folder : ""; }

std::string QMPack::resolve(const std::string& path) const
{
    if (baseDirectory_.empty() || (!path.empty() && path[0] == '/'))
        return path;
    return baseDirectory_ + "/" + path;
}

bool QMPack::open(const char* path)
{
    close();
    lastError_.clear();
    if (!path) {
        lastError_ = "no path given";
        return false;
    }

    std::string full = resolve(path);
    gzFile gz = gzopen(full.c_str(), "rb");
    if (!gz) {
        lastError_ = "cannot open the file";
        return false;
    }
    gzbuffer(gz, kGzBuffer);

    // A pack larger than the first buffer is read into one allocation of
    // its announced size (plus the byte that shows the end) instead of being
    // copied at every doubling.
    size_t capacity = initialCapacity(full);
    size_t size = 0;
    uint8_t* image = static_cast<uint8_t*>(std::malloc(capacity));
    if (!image && capacity > kFirstCapacity) {
        // The hint may be false; the normal start still has a chance.
        capacity = kFirstCapacity;
        image = static_cast<uint8_t*>(std::malloc(capacity));
    }
    bool ok = image != nullptr;
    if (!ok)
        lastError_ = "out of memory";
    else if (capacity > kFirstCapacity)
        prefaultPages(image, capacity); // the announced size: the image fills it
    while (ok) {
        if (size == capacity) {
            // One byte beyond the format's limit is room enough to tell
            // that an image is too large.
            if (capacity > kMaxImageSize) {
                lastError_ = "the image is larger than a pack can address (2 GiB)";
                ok = false;
                break;
            }
            size_t grown = capacity * 2 > kMaxImageSize + 1 ? kMaxImageSize + 1 : capacity * 2;
            uint8_t* bigger = static_cast<uint8_t*>(std::realloc(image, grown));
            if (!bigger) {
                lastError_ = "out of memory";
                ok = false;
                break;
            }
            image = bigger;
            capacity = grown;
        }
        size_t room = capacity - size;
        int got = gzread(gz, image + size, static_cast<unsigned>(room > kMaxRead ? kMaxRead : room));
        if (got < 0) {
            // A damaged stream, including a CRC mismatch at its end.
            int err = Z_OK;
            lastError_ = "the compressed stream is damaged (" + zlibReason(gzerror(gz, &err)) + ")";
            ok = false;
            break;
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    if (ok) {
        // A stream cut off in the middle ends like a file, with the cause
        // left in the error state.
        int err = Z_OK;
        const char* msg = gzerror(gz, &err);
        if (err != Z_OK) {
            lastError_ = "the compressed stream is damaged (" + zlibReason(msg) + ")";
            ok = false;
        }
    }
    if (gzclose(gz) != Z_OK && ok) {
        lastError_ = "the compressed stream is damaged";
        ok = false;
    }
    if (ok && size < kHeaderSize) {
        lastError_ = "the image is shorter than its header (" + std::to_string(size) + " bytes)";
        ok = false;
    }
    if (!ok) {
        std::free(image);
        return false;
    }

    QMByteBuffer header(image, 0, static_cast<int32_t>(size));
    header.byteOrderFlag = 0; // big-endian
    uint32_t words[6];
    for (uint32_t& w : words)
        w = header.readU32();
    if (words[1] != size) {
        lastError_ = "the header gives the image size as " + std::to_string(words[1]) + " bytes but " +
                     std::to_string(size) + " bytes were decompressed";
        std::free(image);
        return false;
    }
    if (words[4] > size) {
        lastError_ = "the data base " + std::to_string(words[4]) + " lies outside the image";
        std::free(image);
        return false;
    }

    image_ = image;
    imageSize_ = size;
    dataBase_ = static_cast<int32_t>(words[4]);
    QMFILE* root = nullptr;
    try {
        root = readEntry(&header);
    } catch (IOException* e) {
        deleteException(e);
        if (lastError_.empty())
            lastError_ = "the tree ends before it is complete";
        root = nullptr;
    } catch (const std::bad_alloc&) {
        lastError_ = "out of memory";
        root = nullptr;
    }
    if (root && !root->isDirectory())
        lastError_ = "the root entry is a file, not a directory";
    else if (!root && lastError_.empty())
        lastError_ = "the root entry is missing (the tree starts with an end mark)";
    if (!root || !root->isDirectory()) {
        delete root;
        std::free(image);
        image_ = nullptr;
        imageSize_ = 0;
        dataBase_ = 0;
        return false;
    }
    root_ = root;
    ownsImage_ = true;
    return true;
}

void QMPack::treeError(const char* why)
{
    lastError_ = why;
    throwIOException();
}

QMFILE* QMPack::readEntry(QMBuffer* stream) { return readEntryAt(stream, 0); }

void QMPack::readName(QMBuffer* stream, QMFILE* entry)
{
    uint16_t length = stream->readU16();
    char* name = entry->name.buffer(static_cast<int32_t>(length) + 1);
    stream->readBytes(name, length);
    for (uint16_t i = 0; i < length; ++i)
        name[i] = static_cast<char>(static_cast<uint8_t>(name[i]) ^ kNameMask);
    name[length] = '\0';
}

QMFILE* QMPack::readEntryAt(QMBuffer* stream, int depth)
{
    uint8_t kind = stream->readU8();
    if (kind == 0) {
        std::unique_ptr<QMFILE> file(new QMFILE());
        readName(stream, file.get());
        int32_t size = static_cast<int32_t>(stream->readU32());
        int32_t offset = static_cast<int32_t>(stream->readU32());
        // The file's bytes must lie inside the image, after the data base.
        if (size < 0 || offset < 0 ||
            static_cast<uint64_t>(dataBase_) + static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > imageSize_)
            treeError(("the bytes of file \"" + std::string(file->name.c_str()) + "\" lie outside the image").c_str());
        file->size = size;
        file->offset = offset;
        return file.release();
    }
    if (kind == 1) {
        if (depth > kMaxDepth)
            treeError("the tree is nested deeper than 64 folders");
        std::unique_ptr<QMDIRECTORY> dir(new QMDIRECTORY());
        readName(stream, dir.get());
        while (QMFILE* child = readEntryAt(stream, depth + 1))
            dir->addChild(child);
        return dir.release();
    }
    return nullptr;
}

QMBuffer* QMPack::openFile(const char* path, QMFILE* directory)
{
    if (!isOpen())
        return openLooseFile(path);
    if (!path)
        return nullptr;
    QMFILE* dir = directory ? directory : root_;
    const char* part = path;
    for (;;) {
        const char* slash = std::strchr(part, '\\');
        if (!slash) {
            QMFILE* file = dir->findChild(part);
            if (!file || !file->isFile())
                return nullptr;
            return new QMByteBuffer(image_ + dataBase_ + file->offset, 0, file->size);
        }
        QMFILE* sub = dir->findChild(part, static_cast<size_t>(slash - part));
        if (!sub || !sub->isDirectory())
            return nullptr;
        dir = sub;
        part = slash + 1;
    }
}

QMBuffer* QMPack::openLooseFile(const char* path)
{
    if (!path)
        return nullptr;
    std::string rel = looseFolder_.empty() ? std::string(path) : looseFolder_ + "/" + path;
    for (char& c : rel)
        if (c == '\\')
            c = '/';
    QMFileBuffer* file = QMFileBuffer::open(resolve(rel).c_str(), false);
    if (file)
        file->byteOrderFlag = 0; // little-endian
    return file;
}
