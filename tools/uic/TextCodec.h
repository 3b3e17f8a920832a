#pragma once
// UTF-8 in the layout source, UTF-16 code units in the UI file.
#include <string>

namespace uic {

// False for malformed UTF-8 (overlong forms, surrogates, cut sequences).
bool utf8ToUtf16(const std::string& in, std::u16string& out);

// False when the units cannot stand as readable text in the source (lone
// surrogates, control characters other than line feed and tab, a byte-order
// mark, non-characters); the dumper then writes the units as numbers.
bool utf16ToUtf8(const std::u16string& in, std::string& out);

} // namespace uic
