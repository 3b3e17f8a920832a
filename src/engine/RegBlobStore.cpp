/*
 * Keeps named blobs in a linked list and stores the whole list as one binary value of a RegKey.
 * save lays out a check word followed by length-prefixed names and data, then scrambles the block;
 * load undoes this through decode and readRecords. get and set work on the list alone, so changes
 * reach the key only through save. The store owns its records, so pointers from find or add end
 * with clear or the destructor.
 */
#include "engine/RegBlobStore.h"

#include "engine/Exception.h"
#include "engine/QMByteBuffer.h"
#include "engine/RegKey.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// scramble and unscramble must start from the same state; another seed makes values already saved
// unreadable.
constexpr uint8_t kScrambleSeed = 0x5A;

// The position's share of a byte's mask.
uint8_t positionMask(int32_t i) { return static_cast<uint8_t>(static_cast<uint32_t>(i) * 0x9Du + 0x2Bu); }

// The state follows the scrambled bytes, so each byte can be undone in place.
uint8_t nextState(uint8_t state, uint8_t scrambled) { return static_cast<uint8_t>(state * 5u + scrambled + 1u); }

} // namespace

RegBlobRecord::~RegBlobRecord() { delete[] data; }

void RegBlobRecord::setName(const char* text) { name.assign(text); }

// The buffer only grows: with a capacity of 100, setting 40 bytes reuses it. Null bytes with a
// positive size give zeros, and a negative size counts as 0. bytes must not overlap data.
void RegBlobRecord::setData(const void* bytes, int32_t size)
{
    if (size < 0)
        size = 0;
    if (size > dataCapacity) {
        delete[] data;
        data = new uint8_t[static_cast<size_t>(size)];
        dataCapacity = size;
    }
    if (size > 0 && bytes)
        std::memcpy(data, bytes, static_cast<size_t>(size));
    else if (size > 0)
        std::memset(data, 0, static_cast<size_t>(size));
    dataSize = size;
}

RegBlobStore::~RegBlobStore() { clear(); }

void RegBlobStore::clear()
{
    while (head_) {
        RegBlobRecord* next = head_->next;
        delete head_;
        head_ = next;
    }
}

// Letter case is ignored, so "Volume" and "VOLUME" name one record. A null name is looked up as an
// empty one.
RegBlobRecord* RegBlobStore::find(const char* name) const
{
    for (RegBlobRecord* r = head_; r; r = r->next)
        if (r->name.compareNoCase(name ? name : "") == 0)
            return r;
    return nullptr;
}

int32_t RegBlobStore::recordSize(const char* name) const
{
    const RegBlobRecord* r = find(name);
    // 0 stands for a missing record as well as an empty one.
    return r ? r->dataSize : 0;
}

RegBlobRecord* RegBlobStore::add(const char* name)
{
    auto* r = new RegBlobRecord;
    r->setName(name);
    r->next = head_;
    head_ = r;
    return r;
}

// A missing record is created from the default, so a later save stores it too. The copy stops at
// the shorter side: a 4-byte record read into 16 bytes leaves the last 12 untouched.
bool RegBlobStore::get(const char* name, void* destination, int32_t destinationSize, const void* defaultData,
                       int32_t defaultSize)
{
    RegBlobRecord* r = find(name);
    if (!r) {
        r = add(name);
        r->setData(defaultData, defaultData ? defaultSize : 0);
    }
    int32_t n = std::min(std::max(destinationSize, 0), r->dataSize);
    if (n > 0 && destination)
        std::memcpy(destination, r->data, static_cast<size_t>(n));
    return true;
}

bool RegBlobStore::set(const char* name, const void* data, int32_t size)
{
    RegBlobRecord* r = find(name);
    if (!r)
        r = add(name);
    // Null data stores an empty record; passing size on would make setData fill it with zeros.
    r->setData(data, data ? size : 0);
    return true;
}

// Works in place, adding the position mask and then XORing the state. A first byte of 0x00 becomes
// (0x00 + 0x2B) ^ 0x5A = 0x71, and the next state is 0x5A x 5 + 0x71 + 1 = 0x34 in its low byte.
void RegBlobStore::scramble(uint8_t* bytes, int32_t size)
{
    uint8_t state = kScrambleSeed;
    for (int32_t i = 0; i < size; ++i) {
        uint8_t out = static_cast<uint8_t>((bytes[i] + positionMask(i)) ^ state);
        bytes[i] = out;
        state = nextState(state, out);
    }
}

void RegBlobStore::unscramble(uint8_t* bytes, int32_t size)
{
    uint8_t state = kScrambleSeed;
    for (int32_t i = 0; i < size; ++i) {
        // Kept before the overwrite because the state follows the scrambled byte, not the restored
        // one. 0x71 ^ 0x5A = 0x2B, less the mask 0x2B, gives 0x00 again.
        uint8_t in = bytes[i];
        bytes[i] = static_cast<uint8_t>((in ^ state) - positionMask(i));
        state = nextState(state, in);
    }
}

// zlib's CRC-32; for size 0 it is 0, so an empty store saves as a four-byte block and loads again.
uint32_t RegBlobStore::checkWord(const uint8_t* bytes, int32_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    if (size > 0)
        crc = crc32(crc, bytes, static_cast<uInt>(size));
    return static_cast<uint32_t>(crc);
}

// Adds to the records already held instead of replacing them.
bool RegBlobStore::load(RegKey& key, const char* valueName)
{
    int size = key.valueSize(valueName);
    if (size <= 0)
        return false;
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(size)]);
    // A result other than the size just measured is refused before any decoding.
    if (key.readBinary(valueName, block.get(), size, nullptr, 0) != size)
        return false;
    QMByteBuffer stream(block.get(), 0, size);
    return decode(stream);
}

// Unscrambles the stream's own memory, check word included, so the same bytes cannot be decoded
// twice. The four-byte minimum keeps size - 4 from going negative.
bool RegBlobStore::decode(QMByteBuffer& stream)
{
    if (stream.remaining() < 4)
        return false;
    uint8_t* bytes = stream.memory() + stream.position;
    auto size = static_cast<int32_t>(stream.remaining());
    unscramble(bytes, size);
    uint32_t stored = 0;
    try {
        stored = stream.readU32();
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    if (stored != checkWord(bytes + 4, size - 4))
        return false;
    return readRecords(stream);
}

bool RegBlobStore::readRecords(QMByteBuffer& stream)
{
    try {
        while (stream.position != stream.end) {
            // Lengths are signed on disk: a negative one does not fit either,
            // and nothing is made for a length that does not fit.
            auto nameLength = static_cast<int32_t>(stream.readU32());
            if (nameLength < 0 || nameLength > stream.remaining())
                return false;
            // The extra byte ends the name, since add takes a C string.
            std::vector<char> name(static_cast<size_t>(nameLength) + 1, '\0');
            stream.readBytes(name.data(), nameLength);
            auto dataLength = static_cast<int32_t>(stream.readU32());
            if (dataLength < 0 || dataLength > stream.remaining())
                return false;
            RegBlobRecord* r = add(name.data());
            // Sizes the buffer, so the stream can then read straight into it.
            r->setData(nullptr, dataLength);
            if (dataLength > 0)
                stream.readBytes(r->data, dataLength);
        }
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    return true;
}

// Must match writeRecords byte for byte, because save sizes its block from it. A record "abc" with
// 5 data bytes takes 8 + 3 + 5 = 16. The 64-bit sum lets save compare it with the 32-bit limit.
int64_t RegBlobStore::serializedSize() const
{
    int64_t total = 0;
    for (const RegBlobRecord* r = head_; r; r = r->next)
        total += 8 + r->name.length() + r->dataSize;
    return total;
}

bool RegBlobStore::writeRecords(QMByteBuffer& stream)
{
    try {
        for (const RegBlobRecord* r = head_; r; r = r->next) {
            int32_t nameLength = r->name.length();
            stream.writeU32(static_cast<uint32_t>(nameLength));
            stream.writeBytes(r->name.c_str(), nameLength);
            stream.writeU32(static_cast<uint32_t>(r->dataSize));
            if (r->dataSize != 0)
                stream.writeBytes(r->data, r->dataSize);
        }
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    return true;
}

// The order matters: a zero word holds the place of the check, the records follow, the check is
// computed over them and written back at 0, and scrambling comes last because decode unscrambles
// before it compares.
bool RegBlobStore::save(RegKey& key, const char* valueName)
{
    int64_t total = 4 + serializedSize();
    if (total > std::numeric_limits<int32_t>::max())
        return false;
    auto size = static_cast<int32_t>(total);
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(size)]());
    QMByteBuffer stream(block.get(), 0, size);
    try {
        stream.writeU32(0);
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    if (!writeRecords(stream))
        return false;
    uint32_t check = checkWord(block.get() + 4, size - 4);
    try {
        stream.seek(0);
        stream.writeU32(check);
    } catch (IOException* e) {
        deleteException(e);
        return false;
    }
    scramble(block.get(), size);
    return key.writeBinary(valueName, block.get(), size);
}
