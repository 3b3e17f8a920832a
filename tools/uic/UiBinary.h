#pragma once
// The UI resource file's bytes to and from the in-memory model.
#include "UiModel.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace uic {

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file exactly as the game reads it.
std::vector<uint8_t> writeUiFile(const UiFile& file);

// Parses the structure of a file (pictures stay undecoded). Throws
// ParseError naming the offset and the table entry where the bytes stop
// making sense; trailing bytes are an error too.
UiFile parseUiFile(const std::vector<uint8_t>& bytes);

} // namespace uic
