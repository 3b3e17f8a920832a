#pragma once
// A clipboard with scripted answers, installed as the current one for the
// lifetime of the object; it counts opens and closes so tests can see that
// every open is closed again.
#include <string>

#include "platform/Clipboard.h"

class FakeClipboard : public Clipboard {
public:
    FakeClipboard() { setCurrentClipboard(this); }
    ~FakeClipboard() override { setCurrentClipboard(nullptr); }

    bool offers = true;  // hasText
    bool opens = true;   // open
    bool fetches = true; // fetch
    std::string text;    // 8-bit codes
    int openCount = 0;
    int closeCount = 0;

    bool hasText() override { return offers; }
    bool open() override
    {
        if (!opens)
            return false;
        ++openCount;
        return true;
    }
    bool fetch(std::string& out) override
    {
        if (!fetches)
            return false;
        out = text;
        return true;
    }
    void close() override { ++closeCount; }
};
