/*
 * Holds UTF-16 text in an owned heap buffer that always ends in a zero unit. The length is not
 * stored: it is found by scanning for that terminator, so whatever writes the buffer must leave
 * one in place. Assigning and appending clamp the new length first, then allocate only when text
 * and terminator do not fit, and write the terminator last. Buffers grow to the size needed, with
 * no spare room, and do not shrink when a shorter text is assigned.
 */
#include "engine/WideString.h"

#include <cstring>
#include <utility>

namespace {

// One below the maximum, so that adding the terminator to a clamped length still fits in int32_t.
constexpr int64_t kStorableLength = WideString::kMaxLength - 1;

// Compares before narrowing, so a size_t beyond the int32_t range is cut to the limit instead of
// wrapping to a negative length.
int32_t clampLength(size_t n, int32_t maxLength)
{
    int64_t limit = maxLength < kStorableLength ? maxLength : kStorableLength;
    return n > static_cast<uint64_t>(limit) ? static_cast<int32_t>(limit) : static_cast<int32_t>(n);
}

unsigned foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c; }

size_t byteLength(const char* text) { return std::strlen(text); }

char16_t widen(char c)
{
    // Sign extension of the byte, as the C runtime's char-to-wide copy does.
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

} // namespace

// Walks the whole text on each call and stops at kMaxLength; text must not be null.
int32_t wideLength(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n > static_cast<size_t>(WideString::kMaxLength) ? WideString::kMaxLength : static_cast<int32_t>(n);
}

// Does not free an earlier buffer, so callers that already hold one delete it first. The capacity
// must be at least 1 for the terminator.
void WideString::init(int32_t capacity)
{
    capacity_ = capacity;
    buffer_ = new char16_t[static_cast<size_t>(capacity)];
    buffer_[0] = 0;
}

WideString::WideString() { init(kDefaultCapacity); }

WideString::WideString(const char* text)
{
    init(kDefaultCapacity);
    assign(text);
}

WideString::WideString(const char16_t* text)
{
    init(kDefaultCapacity);
    assign(text);
}

// The copy gets an exact fit, not the default capacity: a text of 5 units gives a capacity of 6.
WideString::WideString(const WideString& other)
{
    int32_t n = other.length();
    maxLength_ = other.maxLength_;
    init(n + 1);
    std::memcpy(buffer_, other.buffer_, (static_cast<size_t>(n) + 1) * sizeof(char16_t));
}

WideString::WideString(WideString&& other) noexcept
    : maxLength_(other.maxLength_), capacity_(other.capacity_), buffer_(other.buffer_)
{
    // The source receives a one-unit empty buffer, so it stays usable and its buffer is still
    // non-null.
    other.capacity_ = 1;
    other.buffer_ = new char16_t[1];
    other.buffer_[0] = 0;
}

// Copies the text only; this string keeps its own maximum length, and its buffer too when that is
// large enough.
WideString& WideString::operator=(const WideString& other)
{
    if (this != &other)
        assign(other.c_str());
    return *this;
}

// Swapping leaves the old buffer with the other string, whose destructor frees it.
WideString& WideString::operator=(WideString&& other) noexcept
{
    if (this != &other) {
        std::swap(maxLength_, other.maxLength_);
        std::swap(capacity_, other.capacity_);
        std::swap(buffer_, other.buffer_);
    }
    return *this;
}

WideString::~WideString() { delete[] buffer_; }

int32_t WideString::length() const { return wideLength(buffer_); }

// Here n includes the terminator, so a text of 10 units needs reserve(11).
void WideString::reserve(int32_t n)
{
    if (capacity_ >= n)
        return;
    char16_t* grown = new char16_t[static_cast<size_t>(n)];
    std::memcpy(grown, buffer_, (static_cast<size_t>(length()) + 1) * sizeof(char16_t));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = n;
}

int WideString::compareNoCase(const char16_t* other) const
{
    static const char16_t empty[1] = {0};
    const char16_t* a = buffer_;
    const char16_t* b = other ? other : empty;
    for (;; ++a, ++b) {
        // Equal units that are both zero end the loop with 0. "Ab" against "aC" stops at the
        // second unit and gives 98 - 99 = -1.
        unsigned ca = foldAscii(*a), cb = foldAscii(*b);
        if (ca != cb || ca == 0)
            return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int WideString::compare(const char16_t* other) const
{
    static const char16_t empty[1] = {0};
    const char16_t* a = buffer_;
    const char16_t* b = other ? other : empty;
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

void WideString::assign(const char16_t* text)
{
    if (!text) {
        buffer_[0] = 0;
        return;
    }
    int32_t n = clampLength(static_cast<size_t>(wideLength(text)), maxLength_);
    // The text may be a tail of this very buffer. It then fits already, and memmove copes with the
    // overlap.
    if (text >= buffer_ && text < buffer_ + capacity_) {
        std::memmove(buffer_, text, static_cast<size_t>(n) * sizeof(char16_t));
        buffer_[n] = 0;
        return;
    }
    // The old contents are about to be replaced, so they are dropped without copying.
    if (capacity_ < n + 1) {
        delete[] buffer_;
        init(n + 1);
    }
    std::memcpy(buffer_, text, static_cast<size_t>(n) * sizeof(char16_t));
    buffer_[n] = 0;
}

void WideString::assign(const char* text)
{
    if (!text) {
        buffer_[0] = 0;
        return;
    }
    int32_t n = clampLength(byteLength(text), maxLength_);
    if (capacity_ < n + 1) {
        delete[] buffer_;
        init(n + 1);
    }
    for (int32_t i = 0; i < n; ++i)
        buffer_[i] = widen(text[i]);
    buffer_[n] = 0;
}

int32_t WideString::append(const char16_t* text)
{
    int32_t old = length();
    if (!text)
        return old;
    int32_t add = clampLength(static_cast<size_t>(wideLength(text)), maxLength_);
    int32_t n = clampLength(static_cast<size_t>(old) + static_cast<size_t>(add), maxLength_);
    // Shortens the added part to what the clamped total leaves room for.
    add = n - old;
    if (capacity_ < n + 1) {
        char16_t* grown = new char16_t[static_cast<size_t>(n) + 1];
        std::memcpy(grown, buffer_, static_cast<size_t>(old) * sizeof(char16_t));
        // The old buffer is freed only after this copy, because text may point into it.
        std::memcpy(grown + old, text, static_cast<size_t>(add) * sizeof(char16_t));
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = n + 1;
    } else {
        std::memmove(buffer_ + old, text, static_cast<size_t>(add) * sizeof(char16_t));
    }
    // Written after the copy, since appending a string to itself overwrites the old terminator:
    // "ab" becomes "abab".
    buffer_[n] = 0;
    return n;
}

void WideString::appendChar(char16_t unit)
{
    int32_t n = length();
    // Past the capacity, each further unit costs a new allocation and a full copy; reserving
    // beforehand avoids that.
    if (capacity_ < n + 2) {
        char16_t* grown = new char16_t[static_cast<size_t>(n) + 2];
        std::memcpy(grown, buffer_, static_cast<size_t>(n) * sizeof(char16_t));
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = n + 2;
    }
    buffer_[n] = unit;
    buffer_[n + 1] = 0;
}

WideString WideString::left(uint32_t n) const
{
    uint32_t len = static_cast<uint32_t>(length());
    uint32_t take = n < len ? n : len;
    WideString out;
    out.reserve(static_cast<int32_t>(take) + 1);
    std::memcpy(out.buffer_, buffer_, take * sizeof(char16_t));
    out.buffer_[take] = 0;
    return out;
}

// The pointer holds only until the string next reallocates, and the caller must leave a terminator
// within the n units.
char16_t* WideString::buffer(int32_t n)
{
    if (n > maxLength_)
        return nullptr;
    reserve(n);
    return buffer_;
}
