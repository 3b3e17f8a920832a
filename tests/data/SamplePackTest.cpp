// The sample data as the game reads it: every file the loader asks the pack
// for is there and goes through the game's own readers, the sounds are clean
// and the music loops without a seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/QMOggStream.h"
#include "audio/QMWave.h"
#include "audio/WavLoader.h"
#include "engine/QMBuffer.h"
#include "engine/QMPack.h"
#include "render/ImageDecode.h"
#include "shell/LoaderTables.h"

#ifdef PELNORA_DATA_PACK

namespace {

struct Picture {
    const char* name;
    int minWidth, minHeight; // at least
    int width, height;       // exactly, when not 0
};
const Picture kPictures[] = {{"images\\smoke_puff.png", 37, 34, 0, 0},
                             {"images\\particles.png", 0, 0, 128, 128},
                             {"images\\lava_boom.png", 0, 0, 128, 128},
                             {"images\\debris.png", 0, 0, 256, 128}};

class SamplePack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pack_ = new QMPack;
        ASSERT_TRUE(pack_->open(PELNORA_DATA_PACK)) << PELNORA_DATA_PACK << ": " << pack_->lastError();
    }
    static void TearDownTestSuite()
    {
        delete pack_;
        pack_ = nullptr;
    }

    // The bytes of a pack file; empty when it is missing.
    static std::vector<uint8_t> bytes(const char* name)
    {
        std::unique_ptr<QMBuffer> s(pack_->openFile(name));
        if (!s)
            return {};
        std::vector<uint8_t> b(static_cast<size_t>(s->end - s->origin));
        for (auto& v : b)
            v = s->readU8();
        return b;
    }

    // A music stream played once through as the mixer plays it, each
    // completed buffer taken in turn: 22050 Hz stereo frames.
    static void play(const char* name, std::vector<int16_t>& pcm)
    {
        std::unique_ptr<QMBuffer> s(pack_->openFile(name));
        ASSERT_NE(s, nullptr) << "missing from the pack";
        QMOggStream stream(true);
        ASSERT_TRUE(stream.attach(s.get(), s->end - s->origin));
        EXPECT_EQ(stream.sourceRate(), 22050);
        EXPECT_EQ(stream.sourceChannels(), 2);
        stream.loop = false;
        for (int guard = 0; !stream.finished() && guard < 1000000; ++guard) {
            const uint32_t before = stream.buffersCompleted();
            stream.fill(0.0f);
            if (stream.buffersCompleted() == before)
                continue;
            stream.wave.advance();
            pcm.insert(pcm.end(), stream.wave.data, stream.wave.data + 2 * stream.lastFilledLength());
        }
        ASSERT_TRUE(stream.finished());
    }

    static QMPack* pack_;
};
QMPack* SamplePack::pack_ = nullptr;

bool endsWith(const std::string& s, const char* tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The final granule position of an Ogg Vorbis file: its length in frames.
long long lastGranule(const std::vector<uint8_t>& f)
{
    for (size_t i = f.size() >= 27 ? f.size() - 27 : 0; i-- > 0;)
        if (std::memcmp(&f[i], "OggS", 4) == 0) {
            long long g = 0;
            for (int k = 7; k >= 0; --k)
                g = (g << 8) | f[i + 6 + k];
            return g;
        }
    return -1;
}

} // namespace

TEST_F(SamplePack, EverySampleConvertsAndIsShortAudibleUnclippedAndQuietAtItsEnds)
{
    int adpcm = 0, fast = 0;
    for (const char* name : kSampleFiles) {
        SCOPED_TRACE(name);
        std::unique_ptr<QMBuffer> s(pack_->openFile(name));
        ASSERT_NE(s, nullptr) << "missing from the pack";
        const bool ogg = endsWith(name, ".ogg");
        if (!ogg) {
            WaveFormat format;
            uint8_t* data = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(parseWav(s.get(), &format, &data, &size));
            std::free(data);
            adpcm += format.formatTag == kWaveFormatMsAdpcm;
            fast += format.samplesPerSec == 44100;
            EXPECT_TRUE(format.samplesPerSec == 22050 || format.samplesPerSec == 44100);
            s->seek(0);
        }
        std::unique_ptr<QMWave> w(ogg ? decodeOggToWave(s.get(), s->end - s->origin) : loadWav(s.get()));
        ASSERT_NE(w, nullptr) << "the game's reader refuses it";
        const size_t n = w->size / 2;
        ASSERT_GT(n, 0u);
        EXPECT_LE(n, 5u * 22050) << "longer than five seconds";
        int peak = 0;
        for (size_t i = 0; i < n; ++i)
            peak = std::max(peak, std::abs(int(w->data[i])));
        EXPECT_LT(peak, 32767) << "clips";
        EXPECT_GT(peak, 4000) << "too quiet to hear";
        // Starts and stops near silence, so playing it clicks at neither end.
        EXPECT_LT(std::abs(int(w->data[0])), 1000);
        EXPECT_LT(std::abs(int(w->data[n - 1])), 1000);
    }
    EXPECT_GE(adpcm, 1) << "no MS-ADPCM sample exercises that reader";
    EXPECT_GE(fast, 1) << "no 44100 Hz sample exercises the rate conversion";
}

TEST_F(SamplePack, EveryMusicStreamPlaysToItsEndAndLoopsWithoutASeam)
{
    for (const char* name : kMusicFiles) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = bytes(name);
        ASSERT_FALSE(file.empty()) << "missing from the pack";
        std::vector<int16_t> pcm;
        ASSERT_NO_FATAL_FAILURE(play(name, pcm));
        const size_t frames = pcm.size() / 2;
        EXPECT_EQ(static_cast<long long>(frames), lastGranule(file)) << "stopped short of the end";
        EXPECT_GE(frames, 10u * 22050) << "a loop shorter than ten seconds";

        // Where the end runs into the start, the step between the two samples
        // is no larger than the steps the music itself takes (a click would
        // stand far out of them).
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<int> steps;
            for (size_t f = 1; f < frames; ++f)
                steps.push_back(std::abs(pcm[2 * f + ch] - pcm[2 * (f - 1) + ch]));
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            const int typical = steps[steps.size() * 99 / 100];
            const int seam = std::abs(pcm[ch] - pcm[2 * (frames - 1) + ch]);
            EXPECT_LE(seam, typical) << "channel " << ch << ": the loop jumps by " << seam;
        }
    }
}

// Played at the volumes the game gives them, the tracks are about as loud
// as one another: the minigames' loop, which the minigames play at 0.25, is
// recorded as loud as the other four are at their fixed volumes.
TEST_F(SamplePack, TheMinigamesLoopIsAsLoudAsTheOtherTracksAtTheirVolumes)
{
    const struct {
        const char* name;
        double volume;
    } tracks[] = {{"ogg\\Calypso.ogg", 0.15},
                  {"ogg\\Funky Loop.ogg", 0.1},
                  {"ogg\\Gentle-ish.ogg", 0.25},
                  {"ogg\\plinky.ogg", 0.25},
                  {"ogg\\Minigame.ogg", 0.25}};
    double others = 0, minigame = 0;
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.name);
        std::vector<int16_t> pcm;
        ASSERT_NO_FATAL_FAILURE(play(t.name, pcm));
        ASSERT_FALSE(pcm.empty());
        double sum = 0;
        for (int16_t v : pcm)
            sum += double(v) * v;
        // Loudness as played: the RMS level in dB of full scale, volume applied.
        const double level = 10 * std::log10(sum / pcm.size() / (32768.0 * 32768.0)) + 20 * std::log10(t.volume);
        std::printf("%-22s %6.1f dB as played\n", t.name, level);
        if (std::string_view(t.name) == "ogg\\Minigame.ogg")
            minigame = level;
        else
            others += level / 4;
    }
    EXPECT_NEAR(minigame, others, 3.0) << "dB against the mean of the other four";
}

TEST_F(SamplePack, ThePicturesDecodeAtTheirSheetSizes)
{
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        std::unique_ptr<QMBuffer> s(pack_->openFile(p.name));
        ASSERT_NE(s, nullptr) << "missing from the pack";
        PngImage img;
        ASSERT_TRUE(img.decodeStream(*s));
        if (p.width) {
            EXPECT_EQ(img.width, p.width);
            EXPECT_EQ(img.height, p.height);
        }
        EXPECT_GE(img.width, p.minWidth);
        EXPECT_GE(img.height, p.minHeight);
        EXPECT_TRUE(img.flags & PngImage::kTranslucent) << "particles need their alpha";
    }
    const std::string dir = std::string(PELNORA_DATA_PACK).substr(0, std::string(PELNORA_DATA_PACK).rfind('/'));
    for (const char* loose : {"splash.jpg", "loader.jpg"}) {
        SCOPED_TRACE(loose);
        FILE* f = std::fopen((dir + "/" + loose).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        JpegImage img;
        EXPECT_TRUE(img.decodeFile(f));
        std::fclose(f);
        EXPECT_EQ(img.width, 800);
        EXPECT_EQ(img.height, 600);
    }
    FILE* f = std::fopen((dir + "/logo.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    PngImage logo;
    EXPECT_TRUE(logo.decodeFile(f));
    std::fclose(f);
    EXPECT_GT(logo.width, 0);
}

#else

TEST(SamplePack, NotBuilt) { GTEST_SKIP() << "the sample data's tools are not installed (tools/install-deps.sh)"; }

#endif
