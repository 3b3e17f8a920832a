// The data pack from a file (gzip-compressed or raw): opened, every entry
// reached by its path, and what the game reads from a pack (UI files,
// pictures) loaded under the pack's pixel budget.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "UiPlay.h"
#include "engine/QMPack.h"
#include "render/ImageDecode.h"
#include "render/QMSprite.h"

namespace {

bool endsWithNoCase(const std::string& s, const char* tail)
{
    std::string t(tail);
    if (s.size() < t.size())
        return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char a = s[s.size() - t.size() + i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != t[i])
            return false;
    }
    return true;
}

void visit(QMPack& pack, QMFILE* dir, const std::string& prefix, int& budget)
{
    for (QMFILE* e = dir->firstChild; e && budget > 0; e = e->nextSibling, --budget) {
        std::string path = prefix + e->name.c_str();
        if (e->isDirectory()) {
            visit(pack, e, path + "\\", budget);
            continue;
        }
        QMBuffer* stream = pack.openFile(path.c_str());
        if (!stream)
            continue;
        if (endsWithNoCase(path, ".uie")) {
            std::vector<uint8_t> bytes(static_cast<size_t>(stream->remaining()));
            if (!bytes.empty())
                stream->readBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
            fuzz::loadAndPlayUi(bytes.data(), bytes.size());
        } else if (endsWithNoCase(path, ".png") || endsWithNoCase(path, ".jpg")) {
            if (QMSprite* sprite = newSprite()) {
                sprite->loadFromStream(*stream);
                delete sprite;
            }
        }
        delete stream;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    const std::string path = fuzz::writeTemp("data.qmp", data, size);
    QMPack pack;
    if (pack.open(path.c_str())) {
        PixelBudget pixels(kPackPixelBudget);
        PixelBudget::Scope usePixels(pixels);
        int entries = 256; // enough for every seed, bounded for damaged trees
        visit(pack, pack.root(), "", entries);
        // Paths that pass through files or name nothing.
        delete pack.openFile("ui\\ui.uie\\x");
        delete pack.openFile("\\\\");
    }
    pack.close();
    return 0;
}
