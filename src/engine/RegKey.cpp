/*
 * Wraps one registry handle: open fills it, close empties it, and the calls in between pass it to
 * the platform's reg functions. Null names and paths become empty texts on the way. Without a
 * handle the writes answer false, while readDword, readString and readBinary fall back to the
 * caller's default. With a handle, a failed read also stores its default through the matching
 * write method and ignores whether that worked, so reading can change the store.
 */
#include "engine/RegKey.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest text readString accepts, without its terminator.
constexpr std::size_t kStringLimit = 2047;

const char* orEmpty(const char* s) { return s ? s : ""; }

} // namespace

RegKey::RegKey(const char* path, bool create, RegHandle root) { open(path, create, root); }

RegKey::~RegKey() { close(); }

bool RegKey::open(const char* path, bool create, RegHandle root)
{
    close();
    RegHandle opened = nullptr;
    // The old key is already closed and the result lands in a local, so a failed open leaves
    // handle_ null.
    if (regOpenKey(root, orEmpty(path), create, &opened) != RegStatus::Ok)
        return false;
    handle_ = opened;
    return true;
}

void RegKey::close()
{
    if (handle_) {
        regCloseKey(handle_);
        // The destructor closes too; the null keeps a handle from being closed twice.
        handle_ = nullptr;
    }
}

int RegKey::valueSize(const char* name) const
{
    if (!handle_)
        return -1;
    std::size_t size = 0;
    if (regQueryValue(handle_, orEmpty(name), nullptr, nullptr, &size) != RegStatus::Ok)
        return -1;
    return static_cast<int>(size);
}

bool RegKey::writeDword(const char* name, int value)
{
    return handle_ && regSetDword(handle_, orEmpty(name), static_cast<std::uint32_t>(value)) == RegStatus::Ok;
}

bool RegKey::writeString(const char* name, const char* text)
{
    return handle_ && regSetString(handle_, orEmpty(name), orEmpty(text)) == RegStatus::Ok;
}

bool RegKey::writeBinary(const char* name, const void* data, int size)
{
    // A negative size would turn into a huge count in the cast to size_t.
    if (!handle_ || size < 0)
        return false;
    return regSetValue(handle_, orEmpty(name), RegType::Binary, data, static_cast<std::size_t>(size)) == RegStatus::Ok;
}

bool RegKey::addDword(const char* name, int delta, int lo, int hi)
{
    return handle_ && regAddDword(handle_, orEmpty(name), delta, lo, hi) == RegStatus::Ok;
}

bool RegKey::changeBits(const char* name, int set, int clear)
{
    return handle_ && regChangeBits(handle_, orEmpty(name), static_cast<std::uint32_t>(set),
                                    static_cast<std::uint32_t>(clear)) == RegStatus::Ok;
}

int RegKey::readDword(const char* name, int defaultValue)
{
    if (!handle_)
        return defaultValue;
    // Zero first: a stored value shorter than four bytes fills only its part.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    // Room for four bytes goes in and the stored size comes out. The stored bytes 34 12 (hex) give
    // 0x1234, because the last two stay zero.
    std::size_t size = sizeof bytes;
    if (regQueryValue(handle_, orEmpty(name), nullptr, bytes, &size) == RegStatus::Ok)
        return static_cast<int>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                (static_cast<std::uint32_t>(bytes[3]) << 24));
    writeDword(name, defaultValue);
    return defaultValue;
}

ByteString RegKey::readString(const char* name, const char* defaultValue)
{
    if (!handle_)
        return ByteString(orEmpty(defaultValue));
    char buffer[kStringLimit + 1];
    // One byte less than the buffer holds is offered, so buffer[size] below stays in range even
    // for a text of 2047 bytes.
    std::size_t size = kStringLimit;
    if (regQueryValue(handle_, orEmpty(name), nullptr, buffer, &size) == RegStatus::Ok) {
        // A text stored without its terminator ends where the value ends.
        buffer[size] = '\0';
        return ByteString(buffer);
    }
    writeString(name, defaultValue);
    return ByteString(orEmpty(defaultValue));
}

int RegKey::readBinary(const char* name, void* buffer, int size, const void* defaultData, int defaultSize)
{
    int capacity = std::max(size, 0);
    auto copyDefault = [&]() {
        if (!defaultData || defaultSize <= 0)
            return 0;
        int n = std::min(capacity, defaultSize);
        if (n > 0 && buffer)
            std::memcpy(buffer, defaultData, static_cast<std::size_t>(n));
        return buffer ? n : 0;
    };
    if (!handle_)
        return copyDefault();
    // Without a buffer only an empty value fits.
    std::uint8_t none = 0;
    // With no buffer the query gets the address of `none` and a capacity of 0, since a null
    // pointer would ask for the size alone, as valueSize does.
    std::size_t stored = buffer ? static_cast<std::size_t>(capacity) : 0;
    if (regQueryValue(handle_, orEmpty(name), nullptr, buffer ? buffer : &none, &stored) == RegStatus::Ok)
        return static_cast<int>(stored);
    if (!defaultData)
        return 0;
    // The whole default is stored even when the caller takes only part of it: with size 4 and
    // defaultSize 10, ten bytes are written, four are copied and 4 is answered.
    writeBinary(name, defaultData, std::max(defaultSize, 0));
    return copyDefault();
}
