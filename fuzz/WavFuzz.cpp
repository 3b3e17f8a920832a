// WAVE files: parsed, converted to the mixer's format as the loader does,
// and converted again to a destination the first byte picks (mono or
// stereo, one of the rates the converter steps between), which is how the
// MS-ADPCM decoder and every PCM conversion are reached.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "audio/QMWave.h"
#include "audio/WavLoader.h"
#include "engine/QMByteBuffer.h"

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
        delete loadWav(&stream);
    }

    QMByteBuffer stream(bytes, 0, length);
    WaveFormat format;
    uint8_t* samples = nullptr;
    uint32_t sampleBytes = 0;
    if (parseWav(&stream, &format, &samples, &sampleBytes)) {
        static const uint32_t kRates[] = {8000, 11025, 22050, 44100};
        const uint16_t channels = pick & 1 ? 2 : 1;
        const WaveFormat dst = WaveFormat::pcm16(channels, kRates[(pick >> 1) & 3]);
        delete acmConvertToWave(format, dst, samples, sampleBytes);
        std::free(samples);
    }
    return 0;
}
