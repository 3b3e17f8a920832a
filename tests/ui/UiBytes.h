#pragma once
// Builds UI file bytes by hand for the reader's tests, and a tiny PNG made
// with libpng at test time.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct UiBytes {
    std::vector<uint8_t> b;

    UiBytes& u8(int v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    UiBytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    UiBytes& s16(int v) { return u16(v); }
    UiBytes& u32(uint32_t v) { return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>(v >> 16)); }
    UiBytes& f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return u32(bits);
    }
    UiBytes& units(const std::u16string& s)
    {
        for (char16_t c : s)
            u16(c);
        return *this;
    }
    UiBytes& raw(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    UiBytes& raw(const UiBytes& more) { return raw(more.b); }
    // A widget record header: id, rectangle, kind and flags.
    UiBytes& widget(int id, int x, int y, int w, int h, int kindFlags)
    {
        return u16(id).s16(x).s16(y).s16(w).s16(h).u8(kindFlags);
    }
};

// A width x height RGBA picture in one colour, PNG-encoded.
std::vector<uint8_t> tinyPng(int width = 2, int height = 2, uint32_t rgba = 0xFF0000FFu);
