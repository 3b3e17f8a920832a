// The software mixer's cost: one 125 ms output buffer with every voice busy,
// and a minute of game audio (32 voices and streamed music) driven in 16 ms
// update steps as the game drives it. "x_realtime" is how many times faster
// than real time the work runs on one core. The same minute is mixed by
// SDL_mixer in the same run, as fast as its callback can go, for the ratio.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "BenchReport.h"
#include "audio/QMOggStream.h"
#include "audio/QMSound.h"
#include "audio/QMWave.h"
#include "engine/QMByteBuffer.h"
#include "platform/audio/FakeWaveOut.h"

namespace {

std::unique_ptr<QMWave> toneWave(int samples, float freq)
{
    auto w = std::make_unique<QMWave>(false);
    auto* block = static_cast<int16_t*>(std::malloc(static_cast<size_t>(samples) * 2));
    for (int i = 0; i < samples; ++i)
        block[i] = static_cast<int16_t>(12000.0f * std::sin(freq * static_cast<float>(i)));
    w->adopt(block, static_cast<uint32_t>(samples) * 2);
    return w;
}

// Stereo music made here; at 44100 Hz the stream also halves the rate.
std::vector<uint8_t> encodeMusic(int seconds, int rate)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, rate, 0.3f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::vector<uint8_t> out;
    auto append = [&](const ogg_page& p) {
        out.insert(out.end(), p.header, p.header + p.header_len);
        out.insert(out.end(), p.body, p.body + p.body_len);
    };
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page page;
    while (ogg_stream_flush(&os, &page))
        append(page);
    const int total = seconds * rate;
    int done = 0;
    bool eos = false;
    while (!eos) {
        const int n = std::min(4096, total - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                const float t = static_cast<float>(done + i) / rate;
                buf[0][i] = 0.3f * std::sin(6.2831853f * 220.0f * t) + 0.1f * std::sin(6.2831853f * 1375.0f * t);
                buf[1][i] = 0.3f * std::sin(6.2831853f * 330.0f * t) + 0.1f * std::sin(6.2831853f * 990.0f * t);
            }
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                eos = eos || op.e_o_s;
                while (ogg_stream_pageout(&os, &page))
                    append(page);
            }
        }
    }
    while (ogg_stream_flush(&os, &page))
        append(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// Half plain, half positional, all looping; most at their own pitch and
// every fourth bent (as ambient bursts and the clock tick are), or every one
// bent for the worst case. The positional ones spread around the listener,
// a few out of earshot.
void startVoices(int count, const std::vector<std::unique_ptr<QMWave>>& waves, bool allBent = false)
{
    for (int i = 0; i < count; ++i) {
        QMWave* w = waves[static_cast<size_t>(i) % waves.size()].get();
        const bool bent = allBent || i % 4 == 3;
        const float pitch = bent ? 0.8f + 0.05f * static_cast<float>(i % 8) : 1.0f;
        if (i % 2 == 0) {
            QMSound::play(w, true, 0.5f, pitch, i % 4 == 0 ? kSoundSfx : kSoundAmbient);
        } else {
            const float x = -600.0f + 45.0f * static_cast<float>(i);
            QMSound::play3d(w, {x, 80.0f, 0.0f}, 100.0f, 700.0f, true, 0.6f, pitch, kSoundAmbient, true, false);
        }
    }
}

struct Output {
    FakeWaveOut device;
    std::vector<std::unique_ptr<QMWave>> waves;

    Output()
    {
        QMSound::useDevice(&device);
        QMSound::init();
        for (int i = 0; i < 6; ++i)
            waves.push_back(toneWave(11025 + 997 * i, 0.01f + 0.013f * static_cast<float>(i)));
    }

    ~Output()
    {
        QMSound::shutdown();
        QMSound::useDevice(nullptr);
    }
};

} // namespace

// One buffer: 2756 frames for every voice of both pools.
static void BM_MixBuffer(benchmark::State& state)
{
    Output out;
    startVoices(static_cast<int>(state.range(0)), out.waves, state.range(1) != 0);
    QMSound::update(0.016f); // builds the mix list
    WaveHeader* header = QMSound::outputHeader(0);
    for (auto _ : state) {
        QMSound::mix(header);
        benchmark::DoNotOptimize(header->data[0]);
    }
    state.counters["mixed"] = static_cast<double>(QMSound::mixedVoices());
    state.counters["x_realtime"] = benchmark::Counter(0.125, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MixBuffer)->ArgNames({"voices", "all_bent"})->Args({48, 0})->Args({48, 1})->Unit(benchmark::kMicrosecond);

// What a minute of game audio times: all of it, the stream's decoding alone
// (the buffers handed back as the mixer would play them, nothing mixed), or
// the mixing alone (the stream's first two buffers played over and over).
enum class Minute { Whole, DecodeOnly, MixOnly };

// A minute of game audio: 3750 update steps of 16 ms with 32 voices and a
// looping music stream decoded as it plays; the fake device returns a
// buffer every 125 ms of audio. Gives the seconds the steps took.
double minuteOfGameAudio(Output& out, const std::vector<uint8_t>& music, Minute part)
{
    constexpr int kSteps = 60000 / 16;
    QMOggStream stream(true);
    QMByteBuffer source(const_cast<uint8_t*>(music.data()), 0, static_cast<int32_t>(music.size()));
    stream.attach(&source, static_cast<int32_t>(music.size()));
    stream.fill(0.016f);
    stream.wave.advance();
    stream.fill(0.016f);
    if (part != Minute::DecodeOnly) {
        startVoices(32, out.waves);
        QMSound::play(&stream.wave, true, 1.0f, 1.0f, kSoundStream);
    }
    const auto t0 = std::chrono::steady_clock::now();
    int audioMs = 0;
    int nextReturn = 125;
    // Without the mixer the stream's buffers are let go as it would play
    // them: one each QMOggStream::kBufferFrames frames of output.
    int64_t nextBuffer = QMOggStream::kBufferFrames;
    for (int step = 0; step < kSteps; ++step) {
        audioMs += 16;
        if (part == Minute::DecodeOnly) {
            if (static_cast<int64_t>(audioMs) * 22050 / 1000 >= nextBuffer) {
                stream.wave.advance();
                nextBuffer += QMOggStream::kBufferFrames;
            }
        } else {
            while (audioMs >= nextReturn) {
                out.device.finishNext();
                nextReturn += 125;
            }
            QMSound::update(0.016f);
        }
        if (part != Minute::MixOnly)
            stream.fill(0.016f);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    QMSound::shutdown();
    QMSound::init();
    return seconds;
}

// Most of the time goes to the Vorbis decoder (libvorbis), the more so at
// 44100 Hz.
static void BM_MinuteOfGameAudio(benchmark::State& state)
{
    Output out;
    const std::vector<uint8_t> music = encodeMusic(20, static_cast<int>(state.range(0)));
    constexpr int kSteps = 60000 / 16;
    double best = 1e9;
    for (auto _ : state) {
        const double seconds = minuteOfGameAudio(out, music, Minute::Whole);
        state.SetIterationTime(seconds);
        best = std::min(best, seconds);
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["s_per_step"] = benchmark::Counter(
        static_cast<double>(kSteps), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (state.range(0) == 22050 && best < 1e9)
        reportRatio("mixer, a minute of audio (x real time)", 60.0 / best, "real time", 1.0, "x", 60.0 / best, 500.0);
}
BENCHMARK(BM_MinuteOfGameAudio)
    ->ArgName("music_rate")
    ->Arg(22050)
    ->Arg(44100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Where the minute's time goes: the whole minute, the decoding alone and the
// mixing alone, round after round so that every part sees the same load;
// the best of each is kept. The decoding alone is what the whole minute
// would reach if mixing cost nothing.
static void BM_MinuteOfGameAudioParts(benchmark::State& state)
{
    Output out;
    const std::vector<uint8_t> music = encodeMusic(20, 22050);
    double best[3] = {1e9, 1e9, 1e9};
    for (auto _ : state)
        for (int round = 0; round < 4; ++round)
            for (const Minute part : {Minute::Whole, Minute::DecodeOnly, Minute::MixOnly}) {
                double& b = best[static_cast<int>(part)];
                b = std::min(b, minuteOfGameAudio(out, music, part));
            }
    const char* names[3] = {"whole", "decode", "mix"};
    for (int i = 0; i < 3; ++i)
        state.counters[std::string("x_") + names[i]] = 60.0 / best[i];
    std::printf("mixer, a minute at 22050 Hz: whole %6.0fx real time; Vorbis decoding alone %6.0fx, our mixing alone "
                "%6.0fx; decoding %4.1f%% of decode + mix\n",
                60.0 / best[0], 60.0 / best[1], 60.0 / best[2], 100.0 * best[1] / (best[1] + best[2]));
}
BENCHMARK(BM_MinuteOfGameAudioParts)->Iterations(1)->Unit(benchmark::kMillisecond);

namespace {

// SDL_mixer's side of the minute: the same six tones as 32 looping voices
// (half of them placed around the listener with Mix_SetPosition, the
// others at their volume) and the same music looping, at the game's output
// format (22050 Hz, 16-bit stereo). SDL's disk audio driver with no delay
// runs the mixing callback back to back into /dev/null; a post-mix hook
// counts the frames from the moment everything plays and notes the CPU time
// once a minute of audio is out.
// SDL_mixer cannot bend a voice's pitch, so its bent voices play at their
// own pitch. Answers the minute's CPU milliseconds, or a negative value when
// SDL_mixer does not start.
struct SdlMinute {
    std::atomic<bool> started{false};
    std::atomic<int64_t> frames{0};
    std::atomic<bool> done{false};
    double startCpu = 0;
    double endCpu = 0;
    SDL_sem* finished = SDL_CreateSemaphore(0);
    ~SdlMinute() { SDL_DestroySemaphore(finished); }
};
SdlMinute* sdlMinute = nullptr;

constexpr int64_t kMinuteFrames = 60 * 22050;

void countMinute(void*, Uint8*, int len)
{
    SdlMinute& m = *sdlMinute;
    if (!m.started.load() || m.done.load())
        return;
    if (m.frames.fetch_add(len / 4) + len / 4 >= kMinuteFrames) {
        m.endCpu = processCpuMs();
        m.done.store(true);
        SDL_SemPost(m.finished);
    }
}

double sdlMixerMinute(const std::vector<std::unique_ptr<QMWave>>& waves, const std::vector<uint8_t>& music)
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return -1;
    double cpuMs = -1;
    // The disk driver announces itself on every open: not this bench's news.
    SDL_LogOutputFunction log = nullptr;
    void* logData = nullptr;
    SDL_LogGetOutputFunction(&log, &logData);
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    const bool opened = Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 2756) == 0;
    SDL_LogSetOutputFunction(log, logData);
    if (opened) {
        Mix_Init(MIX_INIT_OGG);
        Mix_AllocateChannels(32);
        // Chunks hold the output format, as Mix_LoadWAV leaves them.
        std::vector<std::vector<int16_t>> stereo;
        std::vector<Mix_Chunk*> chunks;
        for (const auto& w : waves) {
            const size_t n = w->size / 2;
            std::vector<int16_t> both(n * 2);
            for (size_t i = 0; i < n; ++i)
                both[2 * i] = both[2 * i + 1] = w->data[i];
            stereo.push_back(std::move(both));
            chunks.push_back(Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(stereo.back().data()),
                                               static_cast<Uint32>(stereo.back().size() * 2)));
        }
        Mix_Music* tune = Mix_LoadMUS_RW(SDL_RWFromConstMem(music.data(), static_cast<int>(music.size())), 1);
        SdlMinute minute;
        sdlMinute = &minute;
        Mix_SetPostMix(countMinute, nullptr);
        for (int i = 0; i < 32; ++i) {
            Mix_PlayChannel(i, chunks[static_cast<size_t>(i) % chunks.size()], -1);
            if (i % 2 == 0) {
                Mix_Volume(i, MIX_MAX_VOLUME / 2);
            } else {
                // Left to right in front of the listener, the far ones quieter.
                const float x = -600.0f + 45.0f * static_cast<float>(i);
                const float d = std::sqrt(x * x + 80.0f * 80.0f);
                const auto angle = static_cast<Sint16>(std::lround(std::atan2(x, 80.0f) * 180.0 / 3.14159265));
                const auto distance = static_cast<Uint8>(std::clamp((d - 100.0f) / 600.0f, 0.0f, 1.0f) * 255.0f);
                Mix_SetPosition(i, static_cast<Sint16>((angle + 360) % 360), distance);
            }
        }
        // The peer must do the whole minute's work: every voice and the music.
        const bool playing = tune && Mix_PlayMusic(tune, -1) == 0 && Mix_Playing(-1) == 32;
        // Counted from here, with every voice and the music playing.
        minute.startCpu = processCpuMs();
        minute.started.store(playing);
        if (playing)
            SDL_SemWait(minute.finished);
        Mix_SetPostMix(nullptr, nullptr);
        if (playing)
            cpuMs = minute.endCpu - minute.startCpu;
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (tune)
            Mix_FreeMusic(tune);
        for (Mix_Chunk* c : chunks)
            Mix_FreeChunk(c);
        Mix_CloseAudio();
        Mix_Quit();
        sdlMinute = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return cpuMs;
}

} // namespace

// Our minute against SDL_mixer's, in CPU time (every thread's: SDL_mixer
// mixes on SDL's audio thread), round after round so that both see the same
// load; the best of each is kept.
static void BM_MinuteAgainstSdlMixer(benchmark::State& state)
{
    Output out;
    const std::vector<uint8_t> music = encodeMusic(20, 22050);
    double ours = 1e9, peer = 1e9;
    for (auto _ : state)
        for (int round = 0; round < 3; ++round) {
            const double c0 = processCpuMs();
            minuteOfGameAudio(out, music, Minute::Whole);
            ours = std::min(ours, processCpuMs() - c0);
            const double p = sdlMixerMinute(out.waves, music);
            if (p < 0) {
                state.SkipWithError("SDL_mixer did not start on SDL's disk audio driver, or did not play everything");
                return;
            }
            peer = std::min(peer, p);
        }
    state.counters["ours_cpu_ms"] = ours;
    state.counters["sdl_mixer_cpu_ms"] = peer;
    reportRatio("mixer, a minute (CPU ms)", ours, "SDL_mixer", peer, "ms", ours > 0 ? peer / ours : 0, 1.5);
}
BENCHMARK(BM_MinuteAgainstSdlMixer)->Iterations(1)->Unit(benchmark::kMillisecond);
