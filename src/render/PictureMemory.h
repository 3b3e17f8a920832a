#pragma once
// Where the pictures' memory goes: the sprites' own pixels (the copy in
// memory, padded to texture size) and the textures the renderer draws them
// from, each beside what the pictures themselves need (width x height words).
// Read by the memory report (PELNORA_FRAME_REPORT) and by the tests.
#include <cstddef>
#include <string>

struct PictureMemory {
    std::size_t pictures = 0;
    std::size_t pictureBytes = 0;   // width x height x 4 of every picture
    std::size_t copyBytes = 0;      // the sprites' own pixel blocks
    std::size_t packedPictures = 0; // pictures held packed
    std::size_t packedBytes = 0;    // what their packed copies hold
    std::size_t textures = 0;       // pictures with a texture made
    std::size_t textureBytes = 0;   // what the textures hold (the software device's levels; GL: level 0)
    std::size_t texturedBytes = 0;  // width x height x 4 of the pictures with a texture

    // "N pictures (P MiB as drawn): copies in memory C MiB, K packed Q MiB; T textures X MiB (of pictures of
    // Y MiB)"
    std::string text() const;
};

// Adds up every live sprite (main thread; takes the sprite list's lock).
PictureMemory measurePictureMemory();
