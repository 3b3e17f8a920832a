/*
 * Converts text between UTF-8 and UTF-16 in both directions, one code point at a time. Both
 * functions clear the output first and stop at the first unit they refuse, so after false the
 * output holds only the part converted so far and should be dropped. The second is stricter: some
 * characters the first accepts, such as a carriage return, are refused on the way back.
 */
#include "TextCodec.h"

namespace uic {

bool utf8ToUtf16(const std::string& in, std::u16string& out)
{
    // The lead byte sets extra, the continuation bytes to follow, and min, the smallest value that
    // length may encode. E2 82 AC gives 2, then 0x82, then 0x20AC.
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        unsigned c = static_cast<unsigned char>(in[i]);
        int extra;
        unsigned cp, min;
        if (c < 0x80) {
            extra = 0, cp = c, min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // Cannot wrap, since i is below the size here.
        if (in.size() - i - 1 < static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (b & 0x3F);
        }
        // min catches overlong forms: C0 80 decodes to 0, below 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600, giving D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += 1 + static_cast<size_t>(extra);
    }
    return true;
}

bool utf16ToUtf8(const std::u16string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        unsigned cp = in[i];
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] >= 0xE000)
                return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            // Steps over the low surrogate just consumed.
            ++i;
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            return false;
        }
        // U+FEFF is refused anywhere, not just at the start.
        if ((cp < 0x20 && cp != '\n' && cp != '\t') || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFEFF ||
            cp == 0xFFFE || cp == 0xFFFF)
            return false;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

} // namespace uic
