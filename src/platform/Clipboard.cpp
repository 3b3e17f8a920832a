#include "platform/Clipboard.h"
#include "platform/StateReset.h"

#include <SDL.h>

namespace {

// The system clipboard through SDL. SDL has no separate open and close: the
// text is fetched in one call, so open only checks that video is running.
class SdlClipboard : public Clipboard {
public:
    bool hasText() override { return SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText() == SDL_TRUE; }
    bool open() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
    bool fetch(std::string& text) override
    {
        char* utf8 = SDL_GetClipboardText();
        if (!utf8)
            return false;
        text = narrowUtf8(utf8);
        SDL_free(utf8);
        return true;
    }
    void close() override {}
};

SdlClipboard systemClipboard;
Clipboard* installed = nullptr;

} // namespace

Clipboard& currentClipboard() { return installed ? *installed : systemClipboard; }

void setCurrentClipboard(Clipboard* clipboard) { installed = clipboard; }

std::string narrowUtf8(const char* utf8)
{
    std::string out;
    if (!utf8)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        unsigned c = *p;
        int extra;
        unsigned cp;
        if (c < 0x80) {
            extra = 0;
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            ++p; // a stray continuation or invalid lead byte
            continue;
        }
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (*p & 0x3F);
            ++p;
        }
        // Overlong forms are malformed too; only code points below 256 fit.
        static const unsigned minimum[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && cp >= minimum[extra] && cp < 256)
            out.push_back(static_cast<char>(cp));
    }
    return out;
}
