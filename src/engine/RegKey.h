#pragma once
// One open key of the per-user registry, owned for the length of one
// operation. Every read that fails (missing value, value too large) writes the
// default back at once, so after a first run every value exists explicitly.
#include "engine/ByteString.h"
#include "platform/Registry.h"

class RegKey {
public:
    RegKey() = default;
    // Opens `path` below `root` (null: the current user's root), see open.
    RegKey(const char* path, bool create, RegHandle root = nullptr);
    ~RegKey();
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;

    // Closes a key it holds, then opens (with create: opens or makes every
    // missing level). False leaves no key open.
    bool open(const char* path, bool create, RegHandle root = nullptr);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The store handle, for enumerating and deleting subkeys; null when closed.
    RegHandle handle() const { return handle_; }

    // Size in bytes of the value, -1 without a key or without the value.
    int valueSize(const char* name) const;

    // Each answers whether the value was stored; false without a key.
    bool writeDword(const char* name, int value);
    // Stores the text and its terminating zero.
    bool writeString(const char* name, const char* text);
    bool writeBinary(const char* name, const void* data, int size);
    // Changes that merge with another running copy's (see regAddDword and
    // regChangeBits): the number as stored plus `delta`, kept within lo..hi;
    // the stored bits with `set` set and `clear` cleared.
    bool addDword(const char* name, int delta, int lo, int hi);
    bool changeBits(const char* name, int set, int clear);

    // The value's first bytes as a little-endian 32-bit number, whatever its
    // type; a shorter value is zero-filled. Missing or longer than 4 bytes:
    // writes and answers the default. Without a key: the default.
    int readDword(const char* name, int defaultValue);
    // The stored text up to its first zero or its stored end. Missing or 2048
    // bytes and longer: writes and answers the default. Without a key: the
    // default.
    ByteString readString(const char* name, const char* defaultValue);
    // Copies the value into `buffer` and answers its size. Missing or larger
    // than `size`: without a default 0; otherwise writes the default (replacing
    // the stored value), copies min(size, defaultSize) bytes of it and answers
    // that count. Without a key the default is copied, nothing written.
    int readBinary(const char* name, void* buffer, int size, const void* defaultData, int defaultSize);

private:
    RegHandle handle_ = nullptr;
};

// Groups the registry changes made while it lives into one write of the
// store (see regBeginBatch): open one around everything a save writes.
class RegBatch {
public:
    RegBatch() { regBeginBatch(); }
    ~RegBatch() { end(); }
    RegBatch(const RegBatch&) = delete;
    RegBatch& operator=(const RegBatch&) = delete;
    // Ends the batch now rather than at the end of its scope and answers
    // regEndBatch's status: Full when the batch was refused whole, Failed
    // when it could not be written yet. Ok again once ended.
    RegStatus end()
    {
        if (ended_)
            return RegStatus::Ok;
        ended_ = true;
        return regEndBatch();
    }

private:
    bool ended_ = false;
};
