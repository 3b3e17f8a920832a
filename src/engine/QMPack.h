#pragma once
// The data pack: one gzip-compressed (or raw) image holding a big-endian
// header, a directory tree and the bytes of every file. The pack reads the
// whole image into memory once and serves each file as a little-endian
// QMByteBuffer that looks straight into the image, so every stream handed
// out must be deleted before the pack is closed.
//
// Image layout (all header and tree values big-endian):
//   0  unused            4  image size (must equal the bytes decompressed)
//   8  unused (2 words)  16 data base (offset of the file-data area)
//   20 unused            24 the root entry
// An entry is a kind byte (0 file, 1 directory, anything else ends the
// current directory), a u16 name length and the name bytes XORed with
// kNameMask; a file adds its s32 size and s32 offset from the data base. A
// directory's children follow it, closed by an end mark (0xFF).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ByteString.h"
#include "engine/QMBuffer.h"
#include "engine/QMByteBuffer.h"

// An entry of the pack's tree; a plain file unless it is a QMDIRECTORY.
class QMFILE {
public:
    QMFILE() = default;
    QMFILE(const QMFILE&) = delete;
    QMFILE& operator=(const QMFILE&) = delete;
    // Deletes every descendant.
    virtual ~QMFILE();

    virtual int isFile() const { return 1; }
    virtual int isDirectory() const { return 0; }

    // Puts the entry first in the child list, so the list runs in the
    // reverse of the order the entries were added (and written).
    void addChild(QMFILE* entry);

    // The first child, in list order, whose name equals name ignoring the
    // case of ASCII letters; null when there is none.
    QMFILE* findChild(const char* name) const;
    QMFILE* findChild(const char* name, size_t length) const;

    QMFILE* parent = nullptr;
    QMFILE* firstChild = nullptr;
    QMFILE* nextSibling = nullptr;
    ByteString name;
    int32_t offset = 0; // from the pack's data base
    int32_t size = 0;
};

class QMDIRECTORY final : public QMFILE {
public:
    int isFile() const override { return 0; }
    int isDirectory() const override { return 1; }
};

class QMPack {
public:
    // The byte every stored name byte is XORed with; shared with the writer.
    static constexpr uint8_t kNameMask = 0xA7;
    // Folder levels below the root that a pack may have; a deeper tree is
    // refused instead of exhausting the reading thread's stack.
    static constexpr int kMaxDepth = 64;
    // The format addresses its image with signed 32-bit offsets.
    static constexpr size_t kMaxImageSize = 0x7FFFFFFF;
    static constexpr size_t kHeaderSize = 24;

    QMPack();
    QMPack(const QMPack&) = delete;
    QMPack& operator=(const QMPack&) = delete;
    ~QMPack();

    // Reads and indexes the pack at path (a relative path is taken from the
    // base directory when one is set). false, with the pack left closed,
    // when the file is missing, damaged in any way, or memory runs out.
    // Only a closed pack is opened; an open one is closed first.
    bool open(const char* path);

    // A new stream over the file at path ("folder\\name", backslashes only,
    // letter case ignored) inside directory (the root when null), or null
    // when the path names nothing, names a directory or passes through a
    // file. The stream is a little-endian QMByteBuffer into the image.
    // With no pack open, the path is opened as a loose file instead (a
    // little-endian QMFileBuffer); the fallback is for paths the code itself
    // supplies, never for names read from data.
    // The caller deletes the stream, before the pack is closed.
    QMBuffer* openFile(const char* path, QMFILE* directory = nullptr);

    // Frees the tree and the image and forgets the loose-file folder.
    void close();

    // Reads one entry with all its descendants from the tree stream; null at
    // an end mark (or any kind that ends a list). Throws IOException* when
    // the stream ends early, an entry's bytes lie outside the image, or the
    // tree is deeper than kMaxDepth.
    QMFILE* readEntry(QMBuffer* stream);

    bool isOpen() const { return root_ != nullptr; }
    // Why the last open failed, in words for a tool to print; empty after a
    // successful open.
    const std::string& lastError() const { return lastError_; }
    QMFILE* root() const { return root_; }
    const uint8_t* image() const { return image_; }
    size_t imageSize() const { return imageSize_; }
    int32_t dataBase() const { return dataBase_; }

    // The size of the first image buffer for the pack file at path. A gzip
    // file's last four bytes announce the size of its last member (modulo
    // 2^32); that is believed only up to what the file's compressed size
    // can give at deflate's largest ratio, and a raw image is as large as
    // its file. The read grows the buffer as the stream proves it needs
    // more, so a false announcement costs at most a plausible allocation.
    static size_t initialCapacity(const std::string& path);

    // Where relative pack and loose-file paths are resolved: the directory
    // the program started in. The pack never changes the working directory.
    void setBaseDirectory(const char* dir);
    // A folder under the base directory for loose files; none by default.
    void setLooseFolder(const char* folder);

private:
    QMFILE* readEntryAt(QMBuffer* stream, int depth);
    [[noreturn]] void treeError(const char* why);
    void readName(QMBuffer* stream, QMFILE* entry);
    QMBuffer* openLooseFile(const char* path);
    std::string resolve(const std::string& path) const;

    bool ownsImage_ = false;
    uint8_t* image_ = nullptr;
    size_t imageSize_ = 0;
    int32_t dataBase_ = 0;
    QMFILE* root_ = nullptr;
    std::string looseFolder_;
    std::string baseDirectory_;
    std::string lastError_;
};
