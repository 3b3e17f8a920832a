#pragma once
// The system clipboard as the edit box sees it: 8-bit text. Text held in
// another form is narrowed to codes 0..255; characters beyond that range
// cannot be typed anyway and are dropped.
#include <string>

class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Whether 8-bit text is offered at all.
    virtual bool hasText() = 0;
    // Opens the clipboard for the main window; every successful open is
    // followed by close.
    virtual bool open() = 0;
    // The text, one byte per character; false when it cannot be fetched.
    virtual bool fetch(std::string& text) = 0;
    virtual void close() = 0;
};

// The one the program uses: the system's unless a test installed another.
Clipboard& currentClipboard();
// Null puts the system clipboard back.
void setCurrentClipboard(Clipboard* clipboard);

// UTF-8 to 8-bit codes: each code point below 256 becomes one byte; larger
// code points and malformed sequences are dropped.
std::string narrowUtf8(const char* utf8);
