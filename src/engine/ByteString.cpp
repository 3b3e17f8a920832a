/*
 * Keeps 8-bit text in a heap buffer and measures its length with strlen whenever it is needed. A
 * caller who writes through buffer() therefore has no length to report, but must leave a
 * terminator. The constructors from text, assign() and append() shorten text that is too long by
 * way of clampLength(), while buffer() refuses an excessive size. Buffers grow to the exact size
 * asked for, so a run of appends may reallocate each time.
 */
#include "engine/ByteString.h"

#include "engine/WideString.h"

#include <cstring>
#include <utility>

namespace {

// The longest text a buffer can hold with its terminator in a signed 32-bit
// capacity.
constexpr int64_t kStorableLength = ByteString::kMaxLength - 1;

// The limit stays one below the largest int32_t so that n + 1, with the terminator, cannot
// overflow: 2147483646 + 1 still fits.
int32_t clampLength(size_t n, int32_t maxLength)
{
    int64_t limit = maxLength < kStorableLength ? maxLength : kStorableLength;
    return n > static_cast<uint64_t>(limit) ? static_cast<int32_t>(limit) : static_cast<int32_t>(n);
}

int foldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

} // namespace

void ByteString::init(int32_t capacity)
{
    capacity_ = capacity;
    buffer_ = new char[static_cast<size_t>(capacity)];
    buffer_[0] = '\0';
}

ByteString::ByteString() { init(kDefaultCapacity); }

ByteString::ByteString(const char* text)
{
    if (!text) {
        init(kDefaultCapacity);
        return;
    }
    int32_t n = clampLength(std::strlen(text), maxLength_);
    init(n + 1);
    std::memcpy(buffer_, text, static_cast<size_t>(n));
    buffer_[n] = '\0';
}

ByteString::ByteString(const char16_t* text)
{
    if (!text) {
        init(kDefaultCapacity);
        return;
    }
    int32_t n = clampLength(static_cast<size_t>(wideLength(text)), maxLength_);
    init(n + 1);
    // U+0141, for example, becomes 0x41, the letter A.
    for (int32_t i = 0; i < n; ++i)
        buffer_[i] = static_cast<char>(text[i] & 0xFF);
    buffer_[n] = '\0';
}

ByteString::ByteString(const ByteString& other)
{
    // The copy is sized to the text, not to the other buffer: "abc" held in 128 bytes gives a copy
    // of 4.
    int32_t n = other.length();
    maxLength_ = other.maxLength_;
    init(n + 1);
    std::memcpy(buffer_, other.buffer_, static_cast<size_t>(n) + 1);
}

ByteString::ByteString(ByteString&& other) noexcept
    : maxLength_(other.maxLength_), capacity_(other.capacity_), buffer_(other.buffer_)
{
    // The moved-from string must still own a buffer.
    other.capacity_ = 1;
    other.buffer_ = new char[1];
    other.buffer_[0] = '\0';
}

ByteString& ByteString::operator=(const ByteString& other)
{
    // Only the text is taken over; the maximum length stays this string's own, and a buffer that
    // is large enough is reused.
    if (this != &other)
        assign(other.c_str());
    return *this;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept
{
    if (this != &other) {
        // The other string ends up with this one's former buffer and frees it in its own
        // destructor.
        std::swap(maxLength_, other.maxLength_);
        std::swap(capacity_, other.capacity_);
        std::swap(buffer_, other.buffer_);
    }
    return *this;
}

ByteString::~ByteString() { delete[] buffer_; }

int32_t ByteString::length() const { return static_cast<int32_t>(std::strlen(buffer_)); }

void ByteString::reserve(int32_t n)
{
    if (capacity_ >= n)
        return;
    char* grown = new char[static_cast<size_t>(n)];
    std::memcpy(grown, buffer_, static_cast<size_t>(length()) + 1);
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = n;
}

int ByteString::compareNoCase(const char* other) const
{
    // Unsigned bytes make 0x80 and above sort after ASCII. "Wave" against "WAX" stops at v and x
    // and gives 118 - 120 = -2.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(buffer_);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(other ? other : "");
    for (;; ++a, ++b) {
        int ca = foldAscii(*a), cb = foldAscii(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

void ByteString::assign(const char* text)
{
    if (!text) {
        buffer_[0] = '\0';
        return;
    }
    int32_t n = clampLength(std::strlen(text), maxLength_);
    // Assigning "abcdef" from its own third character moves "cdef" to the front. Source and target
    // overlap, which memcpy does not allow.
    if (text >= buffer_ && text < buffer_ + capacity_) {
        // Assigning a part of ourselves: the text may only get shorter.
        std::memmove(buffer_, text, static_cast<size_t>(n));
        buffer_[n] = '\0';
        return;
    }
    if (capacity_ < n + 1) {
        delete[] buffer_;
        init(n + 1);
    }
    std::memcpy(buffer_, text, static_cast<size_t>(n));
    buffer_[n] = '\0';
}

int32_t ByteString::append(const char* text)
{
    int32_t old = length();
    if (!text)
        return old;
    int32_t add = clampLength(std::strlen(text), maxLength_);
    int32_t n = clampLength(static_cast<size_t>(old) + static_cast<size_t>(add), maxLength_);
    // The total is what gets clamped, so add shrinks to the room that is left.
    add = n - old;
    if (capacity_ < n + 1) {
        char* grown = new char[static_cast<size_t>(n) + 1];
        std::memcpy(grown, buffer_, static_cast<size_t>(old));
        // text may point into this string, so it is copied before the old buffer is deleted: "abc"
        // in 4 bytes, appended to itself, becomes "abcabc" in 7.
        std::memcpy(grown + old, text, static_cast<size_t>(add));
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = n + 1;
    } else {
        std::memmove(buffer_ + old, text, static_cast<size_t>(add));
    }
    buffer_[n] = '\0';
    return n;
}

char* ByteString::buffer(int32_t n)
{
    if (n > maxLength_)
        return nullptr;
    reserve(n);
    return buffer_;
}
