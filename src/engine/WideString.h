#pragma once
// Owning UTF-16 text with an exact-size buffer that is never null. Used for
// profile and score names and for imported translations.
#include <cstdint>

class WideString {
public:
    static constexpr int32_t kDefaultCapacity = 128;
    static constexpr int32_t kMaxLength = 2147483647;

    WideString();
    // Each byte becomes one unit by sign extension (0x80..0xFF give
    // U+FF80..U+FFFF), so a name narrowed to 8 bits and widened again
    // narrows back to the same bytes.
    explicit WideString(const char* text);
    WideString(const char16_t* text);
    WideString(const WideString& other);
    WideString(WideString&& other) noexcept;
    WideString& operator=(const WideString& other);
    WideString& operator=(WideString&& other) noexcept;
    ~WideString();

    // Units before the terminator.
    int32_t length() const;
    // Buffer size in units, terminator included.
    int32_t capacity() const { return capacity_; }
    int32_t maxLength() const { return maxLength_; }
    const char16_t* c_str() const { return buffer_; }

    void reserve(int32_t n);

    // Case-insensitive for ASCII letters only (C locale), as the registry
    // and the C runtime compare names; other units compare by value.
    int compareNoCase(const char16_t* other) const;
    int compareNoCase(const WideString& other) const { return compareNoCase(other.c_str()); }
    // Ordinal over unsigned units: -1, 0 or 1; a text that ends first is smaller.
    int compare(const char16_t* other) const;
    int compare(const WideString& other) const { return compare(other.c_str()); }

    // Null empties the string and keeps the capacity.
    void assign(const char16_t* text);
    void assign(const char* text);
    void assign(const WideString& other) { assign(other.c_str()); }
    // Null changes nothing. Answers the new length.
    int32_t append(const char16_t* text);
    // One unit more; the maximum length is not consulted.
    void appendChar(char16_t unit);

    // The first min(n, length) units.
    WideString left(uint32_t n) const;

    // The buffer for a caller that writes at most n units (terminator
    // included) directly; null when n exceeds the maximum length.
    char16_t* buffer(int32_t n);

private:
    void init(int32_t capacity);

    int32_t maxLength_ = kMaxLength;
    int32_t capacity_ = 0;
    char16_t* buffer_ = nullptr;
};

// Length of a NUL-terminated UTF-16 text.
int32_t wideLength(const char16_t* text);
