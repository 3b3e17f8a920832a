#pragma once
// Owning 8-bit text with an exact-size buffer that is never null. Used for
// registry key and value names, pack entry names and blob record names.
#include <cstdint>

class ByteString {
public:
    static constexpr int32_t kDefaultCapacity = 128;
    static constexpr int32_t kMaxLength = 2147483647;

    ByteString();
    ByteString(const char* text);
    // Each UTF-16 unit keeps only its low byte (see WideString for the way back).
    explicit ByteString(const char16_t* text);
    ByteString(const ByteString& other);
    ByteString(ByteString&& other) noexcept;
    ByteString& operator=(const ByteString& other);
    ByteString& operator=(ByteString&& other) noexcept;
    ~ByteString();

    // Bytes before the terminator.
    int32_t length() const;
    // Buffer size in bytes, terminator included.
    int32_t capacity() const { return capacity_; }
    int32_t maxLength() const { return maxLength_; }
    const char* c_str() const { return buffer_; }

    // Grows the buffer to exactly n bytes when it is smaller, keeping the text.
    void reserve(int32_t n);

    // ASCII letters fold; other bytes compare by value. Negative, 0 or positive.
    int compareNoCase(const char* other) const;
    int compareNoCase(const ByteString& other) const { return compareNoCase(other.c_str()); }

    // Null empties the string and keeps the capacity.
    void assign(const char* text);
    void assign(const ByteString& other) { assign(other.c_str()); }
    // Null changes nothing. Answers the new length.
    int32_t append(const char* text);

    // The buffer for a caller that writes at most n bytes (terminator
    // included) directly; null when n exceeds the maximum length.
    char* buffer(int32_t n);

private:
    void init(int32_t capacity);

    int32_t maxLength_ = kMaxLength;
    int32_t capacity_ = 0;
    char* buffer_ = nullptr;
};
