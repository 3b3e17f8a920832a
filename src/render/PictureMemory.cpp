/*
 * Sums over the sprites that forEachSprite hands out their sizes as drawn, as copies in memory,
 * packed and as textures, and formats the totals as one line. One picture can count under several
 * of these headings.
 */
#include "render/PictureMemory.h"

#include <cstdio>

#include "platform/d3d/SoftDevice.h"
#include "render/QMSprite.h"
#include "render/QMSpriteDX.h"

std::string PictureMemory::text() const
{
    constexpr double MiB = 1024.0 * 1024.0;
    char line[256];
    // Text beyond 255 characters would be cut off rather than overrun the array.
    std::snprintf(line, sizeof line,
                  "%zu pictures (%.1f MiB as drawn): copies in memory %.1f MiB, %zu packed %.1f MiB; %zu textures %.1f "
                  "MiB (of pictures of %.1f MiB)",
                  pictures, static_cast<double>(pictureBytes) / MiB, static_cast<double>(copyBytes) / MiB,
                  packedPictures, static_cast<double>(packedBytes) / MiB, textures,
                  static_cast<double>(textureBytes) / MiB, static_cast<double>(texturedBytes) / MiB);
    return line;
}

PictureMemory measurePictureMemory()
{
    PictureMemory m;
    forEachSprite([&m](QMSprite* s) {
        const std::size_t drawn = static_cast<std::size_t>(s->width) * static_cast<std::size_t>(s->height) * 4;
        ++m.pictures;
        m.pictureBytes += drawn;
        // Copies count at texture size: a 100 x 60 picture kept as 128 x 64 adds 24000 bytes drawn
        // but 32768 here. Pixels the sprite does not own are left out.
        if (s->pixels && s->ownsPixels)
            m.copyBytes += static_cast<std::size_t>(s->texWidth) * static_cast<std::size_t>(s->texHeight) * 4;
        if (!s->packed.empty()) {
            ++m.packedPictures;
            // Capacity includes room reserved but not in use.
            m.packedBytes += s->packed.capacity();
        }
        std::size_t texture = 0;
        if (auto* dx = dynamic_cast<QMSpriteDX*>(s)) {
            if (dx->texture)
                texture = dx->texture->storageBytes();
        } else if (auto* gl = dynamic_cast<QMSpriteGL*>(s)) {
            if (gl->textureName >= 0)
                texture = static_cast<std::size_t>(s->texWidth) * static_cast<std::size_t>(s->texHeight) * 4;
        }
        if (texture) {
            ++m.textures;
            m.textureBytes += texture;
            // Drawn size of the textured pictures alone, to compare with textureBytes.
            m.texturedBytes += drawn;
        }
    });
    return m;
}
