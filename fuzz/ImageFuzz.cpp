// PNG and JPEG pictures, recognised by content as the sprites do: from
// memory, from a stream read as it goes and from a stdio file, then copied
// and recoloured as the UI file's image table does.
#include <cstdio>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "render/ImageDecode.h"
#include "render/QMSprite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    if (size > kMaxPngLength)
        return 0;
    QMSprite* sprite = newSprite();
    if (!sprite)
        return 0;
    if (sprite->loadFromMemory(data, static_cast<unsigned>(size))) {
        ColourMatrix m;
        m.m[1] = 0.5f;
        delete sprite->cloneRecoloured(m);
    }
    delete sprite;

    ImageKind kind;
    if (recogniseImage(data, size, kind)) {
        std::vector<uint8_t> copy(kind.data, kind.data + kind.length);
        QMByteBuffer stream(copy.empty() ? nullptr : copy.data(), 0, static_cast<int32_t>(copy.size()));
        if (kind.jpeg) {
            JpegImage image;
            image.decodeStream(stream);
        } else {
            PngImage image;
            image.decodeStream(stream);
        }
        if (std::FILE* f = fmemopen(copy.data(), copy.size(), "rb")) {
            if (kind.jpeg) {
                JpegImage image;
                image.decodeFile(f);
            } else {
                PngImage image;
                image.decodeFile(f);
            }
            std::fclose(f);
        }
    }
    return 0;
}
