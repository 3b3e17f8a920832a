/*
 * Turns a RIFF WAVE stream into a wave in the mixer's format. loadWav() has parseWav() copy the
 * sample bytes into a block, then passes them through acmConvertToWave(), twice for MS ADPCM and
 * once for other formats. The blocks come from malloc because a wave releases its data with
 * std::free. Unreadable input, a failed conversion and a lack of memory are reported as false or
 * null.
 */
#include "audio/WavLoader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "audio/QMWave.h"
#include "engine/Exception.h"
#include "engine/QMBuffer.h"
#include "platform/audio/AcmStream.h"

namespace {

// WAVE fields are little-endian whatever the stream's byte-order setting.
uint32_t readLE32(QMBuffer* s)
{
    uint8_t b[4];
    s->readBytes(b, 4);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

bool readTag(QMBuffer* s, const char* tag)
{
    char b[4];
    s->readBytes(b, 4);
    return std::memcmp(b, tag, 4) == 0;
}

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) { return static_cast<uint32_t>(le16(p)) | (static_cast<uint32_t>(le16(p + 2)) << 16); }

bool parseFormat(QMBuffer* s, WaveFormat* format)
{
    const uint32_t length = readLE32(s);
    // The six fixed fields read below take 16 bytes, so a shorter record would be read past its
    // end.
    if (length < 16)
        return false;
    // A claimed length beyond the file is a truncated file, found before
    // anything is allocated for it.
    if (length > s->remaining())
        return false;
    std::unique_ptr<uint8_t[]> record(new uint8_t[length]);
    s->readBytes(record.get(), static_cast<int32_t>(length));
    const uint8_t* r = record.get();
    format->formatTag = le16(r);
    format->channels = le16(r + 2);
    format->samplesPerSec = le32(r + 4);
    format->avgBytesPerSec = le32(r + 8);
    format->blockAlign = le16(r + 12);
    format->bitsPerSample = le16(r + 14);
    format->extra.clear();
    if (length >= 18) {
        const uint32_t declared = le16(r + 16);
        // The smaller of the declared and held counts is copied, which keeps the read inside the
        // record: with length 20 and 32 extra bytes declared, only 2 are taken.
        const uint32_t held = length - 18;
        format->extra.assign(r + 18, r + 18 + (declared < held ? declared : held));
    }
    return true;
}

} // namespace

bool parseWav(QMBuffer* stream, WaveFormat* format, uint8_t** data, uint32_t* size)
{
    *data = nullptr;
    *size = 0;
    try {
        if (!readTag(stream, "RIFF"))
            return false;
        readLE32(stream); // RIFF size: not trusted, the chunks say it all
        // The format chunk has to follow WAVE directly; only chunks between it and the data are
        // skipped.
        if (!readTag(stream, "WAVE") || !readTag(stream, "fmt "))
            return false;
        if (!parseFormat(stream, format))
            return false;
        while (!readTag(stream, "data")) {
            // No pad byte follows an odd length: the files this reads were
            // written without one.
            const uint32_t skip = readLE32(stream);
            if (skip > stream->remaining())
                return false;
            // seek() gets an offset counted from the stream's origin, not from the current
            // position. The sum is made in 64 bits, so a large skip cannot wrap it.
            stream->seek(static_cast<int32_t>(stream->position - stream->origin + static_cast<int64_t>(skip)));
        }
        const uint32_t n = readLE32(stream);
        if (n > stream->remaining())
            return false;
        // malloc(0) may return null, which would look like a lack of memory, so an empty data
        // chunk still gets one byte.
        uint8_t* block = static_cast<uint8_t*>(std::malloc(n > 0 ? n : 1));
        if (!block)
            return false;
        try {
            stream->readBytes(block, static_cast<int32_t>(n));
        } catch (...) {
            // The caller has not been given the block yet. The rethrow lets the outer handlers
            // turn the error into false, with *data still null.
            std::free(block);
            throw;
        }
        *data = block;
        *size = n;
        return true;
    } catch (IOException* e) {
        // The exception is thrown as a pointer, so the handler has to dispose of the object
        // itself.
        deleteException(e);
    } catch (const std::bad_alloc&) {
    }
    return false;
}

QMWave* acmConvertToWave(const WaveFormat& src, const WaveFormat& dst, const uint8_t* data, uint32_t size)
{
    try {
        std::unique_ptr<AcmStream> acm = AcmStream::open(src, dst);
        if (!acm)
            return nullptr;
        const size_t capacity = acm->destinationSize(size);
        // At the limit of 33554430 bytes, loopEnd becomes 33554430 x 128 = 4294967040, which still
        // fits in 32 bits.
        if (capacity > kMaxWaveBytes)
            return nullptr;
        uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity > 0 ? capacity : 1));
        if (!block)
            return nullptr;
        size_t used = 0;
        if (!acm->convert(data, size, block, capacity, &used)) {
            std::free(block);
            return nullptr;
        }
        // An ordinary new would throw past the free below and lose the block.
        QMWave* wave = new (std::nothrow) QMWave(false);
        if (!wave) {
            std::free(block);
            return nullptr;
        }
        // The size is what the conversion wrote, not the capacity, so unused space at the end of
        // the block is not played.
        wave->adopt(reinterpret_cast<int16_t*>(block), static_cast<uint32_t>(used));
        return wave;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QMWave* loadWav(QMBuffer* stream)
{
    try {
        WaveFormat src;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!parseWav(stream, &src, &data, &size))
            return nullptr;
        if (src.formatTag == kWaveFormatMsAdpcm) {
            // First to plain 16-bit PCM at the file's own rate and channels.
            const WaveFormat pcm = WaveFormat::pcm16(src.channels, src.samplesPerSec);
            QMWave* decoded = acmConvertToWave(src, pcm, data, size);
            std::free(data);
            if (!decoded)
                return nullptr;
            data = reinterpret_cast<uint8_t*>(decoded->data);
            size = decoded->size;
            // The samples change hands here: with data cleared, deleting the wrapper leaves them
            // alive for the second conversion. The wrapper's mono flag does not matter, since the
            // channel count travels in pcm.
            decoded->data = nullptr;
            decoded->size = 0;
            delete decoded;
            src = pcm;
        }
        QMWave* wave = acmConvertToWave(src, WaveFormat::pcm16(1, 22050), data, size);
        std::free(data);
        return wave;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
