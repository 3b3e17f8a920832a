// Ogg Vorbis: decoded whole into a wave as sound effects are, and streamed
// into the two-buffer ring as music is, with the player's side freeing each
// buffer, a loop back to the start and a reopen.
#include <vector>

#include "FuzzSupport.h"
#include "audio/QMOggStream.h"
#include "engine/QMByteBuffer.h"

namespace {
constexpr int kMaxFills = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::setUp();
    fuzz::Input input(data, size);
    const uint8_t pick = input.byte();
    std::vector<uint8_t> file(input.rest(), input.rest() + input.restSize());
    uint8_t* bytes = file.empty() ? nullptr : file.data();
    const int32_t length = static_cast<int32_t>(file.size());

    {
        QMByteBuffer stream(bytes, 0, length);
        delete decodeOggToWave(&stream, length);
    }

    QMOggStream music((pick & 1) != 0);
    music.loop = (pick & 2) != 0;
    QMByteBuffer stream(bytes, 0, length);
    if (music.attach(&stream, length)) {
        for (int i = 0; i < kMaxFills && !music.finished(); ++i) {
            music.fill(0.016f);
            music.wave.advance();
            if (i == kMaxFills / 2 && (pick & 4))
                music.reopen();
        }
    }
    return 0;
}
