/*
 * Builds WAVE and Ogg Vorbis files in memory as byte vectors, so that tests know exactly what went
 * into them. The WAVE side chains calls on a growing byte buffer: samples and a format record
 * become payloads, which are then wrapped in chunks with their sizes. The Ogg side runs generated
 * samples through the Vorbis encoder, lays the packets out on Ogg pages and appends the finished
 * pages to the result.
 */
#include "AudioFixtures.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace audiotest {

Bytes& Bytes::tag(const char* fourcc)
{
    v.insert(v.end(), fourcc, fourcc + 4);
    return *this;
}

Bytes& Bytes::u8(unsigned x)
{
    v.push_back(static_cast<uint8_t>(x));
    return *this;
}

Bytes& Bytes::u16(unsigned x)
{
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    return *this;
}

Bytes& Bytes::u32(uint32_t x)
{
    u16(x & 0xFFFF);
    return u16(x >> 16);
}

// Values outside 16 bits lose their upper bits instead of clamping; -2 becomes the bytes FE FF.
Bytes& Bytes::s16(int x) { return u16(static_cast<uint16_t>(static_cast<int16_t>(x))); }

Bytes& Bytes::raw(const std::vector<uint8_t>& b)
{
    v.insert(v.end(), b.begin(), b.end());
    return *this;
}

Bytes& Bytes::chunk(const char* id, const std::vector<uint8_t>& payload)
{
    tag(id).u32(static_cast<uint32_t>(payload.size()));
    return raw(payload);
}

std::vector<uint8_t> fmtRecord(unsigned tag, unsigned channels, uint32_t rate, unsigned bits, unsigned blockAlign)
{
    // Zero asks for the plain PCM layout: 2 channels of 16 bits give 4 bytes a frame, and at 22050
    // Hz a byte rate of 88200.
    if (blockAlign == 0)
        blockAlign = channels * bits / 8;
    Bytes b;
    b.u16(tag).u16(channels).u32(rate).u32(rate * blockAlign).u16(blockAlign).u16(bits);
    return b.v;
}

std::vector<uint8_t> wavFile(const std::vector<uint8_t>& fmt, const std::vector<uint8_t>& data,
                             const std::vector<std::pair<std::string, std::vector<uint8_t>>>& before)
{
    // The body is built first because the RIFF size must count all that follows it: a 16-byte
    // record and 4 data bytes give 4 + 24 + 12 = 40.
    Bytes body;
    body.tag("WAVE").chunk("fmt ", fmt);
    for (const auto& c : before)
        body.chunk(c.first.c_str(), c.second);
    body.chunk("data", data);
    Bytes file;
    file.tag("RIFF").u32(static_cast<uint32_t>(body.size())).raw(body.v);
    return file.v;
}

std::vector<uint8_t> s16Bytes(const std::vector<int>& samples)
{
    Bytes b;
    for (int s : samples)
        b.s16(s);
    return b.v;
}

namespace {

// Copies at once, since the page only points into memory of the Ogg stream that later calls reuse.
void appendPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

std::vector<uint8_t> encodeOgg(const OggRecipe& recipe)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, recipe.channels, recipe.rate, 0.1f) != 0)
        throw std::runtime_error("vorbis encoder setup failed");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x5EED);

    std::vector<uint8_t> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    // Flushing here makes the audio start on a fresh page, as Ogg Vorbis requires.
    while (ogg_stream_flush(&os, &page) != 0)
        appendPage(out, page);

    auto sample = recipe.sample ? recipe.sample : [](int channel, int frame) {
        return 0.3f * std::sin(0.05f * static_cast<float>(frame) + static_cast<float>(channel));
    };
    const int chunk = 1024;
    int done = 0;
    bool eos = false;
    while (!eos) {
        // 10000 frames go in as nine pieces of 1024 and one of 784; after that n is 0 and the end
        // is signalled.
        const int n = std::min(chunk, recipe.frames - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < recipe.channels; ++c)
                for (int i = 0; i < n; ++i)
                    buf[c][i] = sample(c, done + i);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // A count of zero tells the encoder that the input has ended; without it no packet
            // would carry e_o_s and the loop would not finish.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                if (op.e_o_s)
                    eos = true;
                // Single does nothing here, so its packets pile up in the stream until the flush
                // after the loop.
                if (recipe.pages == OggPages::PerPacket) {
                    while (ogg_stream_flush(&os, &page) != 0)
                        appendPage(out, page);
                } else if (recipe.pages == OggPages::Natural) {
                    while (ogg_stream_pageout(&os, &page) != 0)
                        appendPage(out, page);
                }
            }
        }
    }
    int pagesAtEnd = 0;
    while (ogg_stream_flush_fill(&os, &page, 65536) != 0) {
        appendPage(out, page);
        ++pagesAtEnd;
    }
    if (recipe.pages == OggPages::Single && pagesAtEnd != 1)
        throw std::runtime_error("audio did not fit one page");

    // The block and the encoder state refer to the info, so that is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace audiotest
