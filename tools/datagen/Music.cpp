/*
 * Turns a text score into a format 1 MIDI file, then folds the WAVE rendered from it into a loop.
 * buildMidi takes the settings from readTiming, gathers the words of each track, lets a Player
 * turn them into tick-stamped events, and sorts and writes those as one chunk per track. foldLoop
 * runs after the rendering and needs the timing of the same score, since the loop's length in
 * frames comes from it. Both save their output as the last step, so a failed check writes nothing.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace datagen {
namespace {

constexpr int kTicksPerBeat = 480;

// The keys follow the General MIDI percussion map. The table is built on the first call and shared
// by later ones, so callers get a reference that stays valid.
const std::map<std::string, int>& drumKeys()
{
    static const std::map<std::string, int> keys{
        {"kick", 36},    {"rim", 37},    {"snare", 38},    {"clap", 39},      {"snare2", 40},  {"tomlo", 41},
        {"hat", 42},     {"tom", 45},    {"phat", 44},     {"ohat", 46},      {"tomhi", 48},   {"crash", 49},
        {"ride", 51},    {"tamb", 54},   {"splash", 55},   {"cowbell", 56},   {"bongohi", 60}, {"bongo", 61},
        {"congahi", 62}, {"conga", 63},  {"congalo", 64},  {"timbalehi", 65}, {"timbale", 66}, {"agogohi", 67},
        {"agogo", 68},   {"cabasa", 69}, {"shaker", 70},   {"whistle", 71},   {"guiro", 73},   {"claves", 75},
        {"woodhi", 76},  {"wood", 77},   {"triangle", 81}, {"mtriangle", 80}};
    return keys;
}

// One MIDI message at an absolute tick; writeTrack turns ticks into deltas. Besides 0 for
// note-offs and 1 for note-ons, order is -1 for a track's setup messages, which must come before
// its first note.
struct Event {
    long tick;
    int order; // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

// The settings hold the values sent at tick 0, so a default reaches the synthesizer even when the
// score doesn't name it. The channel counts from 0 here, from 1 in the score.
struct Track {
    std::string name;
    int channel = 0;
    int program = 0;
    int volume = 100, pan = 64, reverb = 40, chorus = 0;
    std::vector<Event> events;
};

// Reads a plain number or a fraction: "3/4" divides 3 by 4 and gives 0.75 beats. The negated
// comparison also turns away NaN, which v <= 0 would let through.
double parseLength(const TextSource& src, const SourceLine& line, const std::string& s)
{
    double v;
    if (auto slash = s.find('/'); slash != std::string::npos)
        v = src.number(line, s.substr(0, slash)) / src.number(line, s.substr(slash + 1));
    else
        v = src.number(line, s);
    if (!(v > 0))
        src.fail(line, "a length must be more than 0 beats");
    return v;
}

// Drum names are looked up first because many begin with a note letter: "clap" or "crash" would
// otherwise be read as a c with a bad octave. The lookup ignores the channel, so a drum name works
// on any track.
int parsePitch(const TextSource& src, const SourceLine& line, const std::string& p)
{
    if (auto it = drumKeys().find(p); it != drumKeys().end())
        return it->second;
    if (p.size() > 1 && p[0] == 'n')
        return src.integer(line, p.substr(1));
    static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (p.empty() || p[0] < 'a' || p[0] > 'g')
        src.fail(line, "\"" + p + "\" is not a note");
    // Semitones above the c of the same octave; the table starts at a, hence 9 and 11 before the 0
    // for c. The index relies on src.fail not returning for other letters.
    int key = steps[p[0] - 'a'];
    size_t k = 1;
    if (k < p.size() && p[k] == '#')
        key += 1, ++k;
    else if (k < p.size() && p[k] == 'b')
        key -= 1, ++k;
    if (k >= p.size())
        src.fail(line, "\"" + p + "\" has no octave");
    int octave = src.integer(line, p.substr(k));
    // Octave -1 starts at key 0, so c4 gives (4 + 1) * 12 + 0 = 60 and eb5 gives 72 + 4 - 1 = 75.
    // An accidental can step over an octave's edge (cb4 is 59), so the range is checked on the
    // sum.
    int midi = (octave + 1) * 12 + key;
    if (midi < 0 || midi > 127)
        src.fail(line, "\"" + p + "\" is outside the keyboard");
    return midi;
}

// Plays one track's words in order and appends the events to that track. Length, gate, velocity
// and beat carry over from word to word, so each track needs a fresh Player to start from the
// defaults at beat 0.
struct Player {
    const TextSource& src;
    Track& track;
    double length = 1, gate = 0.9;
    int velocity = 90;
    double beat = 0;

    void note(const SourceLine& line, const std::string& word)
    {
        std::string pitches = word, len;
        if (auto colon = word.find(':'); colon != std::string::npos) {
            pitches = word.substr(0, colon);
            len = word.substr(colon + 1);
        }
        // The new length is stored in the player, so it also holds for later words, and a rest
        // such as "r:2" sets it just as a note does.
        if (!len.empty())
            length = parseLength(src, line, len);
        if (pitches != "r") {
            std::stringstream ss(pitches);
            // Both ticks are rounded from the absolute beat, so rounding errors don't add up:
            // seven notes of 1/7 beat span 480 ticks, not 7 * 69 = 483. At beat 1, a length of 0.5
            // and a gate of 0.9 give on = 480 and off = 696.
            long on = std::lround(beat * kTicksPerBeat);
            long off = std::lround((beat + length * gate) * kTicksPerBeat);
            for (std::string p; std::getline(ss, p, '+');) {
                int key = parsePitch(src, line, p);
                uint8_t ch = static_cast<uint8_t>(track.channel);
                track.events.push_back({on, 1, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(velocity)}});
                // A note-off sorts before a note-on at the same tick, so a very short note must
                // end at least one tick later; otherwise its off would precede its on and the key
                // would keep sounding.
                track.events.push_back({std::max(off, on + 1), 0, {uint8_t(0x80 | ch), uint8_t(key), 0}});
            }
        }
        // Moves on once per word, after the whole chord, so the notes of a chord start together.
        // The gate shortens the sound but not the step.
        beat += length;
    }

    // Plays words[from..to), handling repeats.
    void play(const std::vector<std::pair<const SourceLine*, std::string>>& words, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            const auto& [line, w] = words[i];
            if (w == "|")
                continue;
            if (w == "[") {
                int depth = 1;
                size_t j = i + 1;
                // Looks for the matching "]xN" by depth. The depth drops only on a word that
                // starts with "]x", since && skips the decrement otherwise.
                for (; j < to; ++j) {
                    if (words[j].second == "[")
                        ++depth;
                    else if (words[j].second.rfind("]x", 0) == 0 && --depth == 0)
                        break;
                }
                if (j >= to)
                    src.fail(*line, "\"[\" without its \"]xN\"");
                int times = src.integer(*words[j].first, words[j].second.substr(2));
                if (times < 1)
                    src.fail(*words[j].first, "a passage plays at least once");
                // The recursion handles nested passages. A vel, gate or length set inside carries
                // into the next pass, so the first and second pass can differ.
                for (int t = 0; t < times; ++t)
                    play(words, i + 1, j);
                // Continues at the closing word, which the loop's ++i then steps over; reaching it
                // here would report it as unmatched.
                i = j;
            } else if (w.rfind("]x", 0) == 0) {
                src.fail(*line, "\"" + w + "\" without its \"[\"");
            } else if (w.rfind("vel=", 0) == 0) {
                velocity = src.integer(*line, w.substr(4));
                if (velocity < 1 || velocity > 127)
                    src.fail(*line, "velocities run from 1 to 127");
            } else if (w.rfind("gate=", 0) == 0) {
                gate = src.number(*line, w.substr(5));
                if (!(gate > 0 && gate <= 1.5))
                    src.fail(*line, "a gate lies between 0 and 1.5");
            } else {
                note(*line, w);
            }
        }
    }
};

// The length goes before the data, so the body has to be complete when this is called; that is why
// the header and each track are built in a ByteWriter of their own.
void chunk(ByteWriter& w, const char* tag, const ByteWriter& body)
{
    for (int k = 0; k < 4; ++k)
        w.u8(static_cast<uint8_t>(tag[k]));
    w.be32(static_cast<uint32_t>(body.bytes.size()));
    w.bytes.insert(w.bytes.end(), body.bytes.begin(), body.bytes.end());
}

// Writes a MIDI variable-length quantity: 7 bits a byte, highest group first, the top bit set on
// all but the last byte. The groups are collected from the low end and written backwards: 480 = 3
// * 128 + 96 becomes 0x83 0x60. Five bytes hold any 32-bit value.
void varLen(ByteWriter& w, uint32_t v)
{
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7)
        buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n--)
        w.u8(buf[n]);
}

// The samples are interleaved: a stereo file holds left, right, left, right.
struct Wave {
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;
};

// Walks the RIFF chunks, takes the format from "fmt " and returns at the first "data" chunk;
// others are skipped. A file that can't be opened reads as empty and fails the size check.
Wave readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t o) { return unsigned(b[o] | (b[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return uint32_t(u16(o) | (u16(o + 2) << 16)); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw SourceError(path + ": not a WAVE file");
    Wave w;
    int bits = 0;
    for (size_t o = 12; o + 8 <= b.size();) {
        uint32_t len = u32(o + 4);
        // A length that points past the end of the file is cut to the bytes present, so the copy
        // below stays inside the buffer.
        if (o + 8 + len > b.size())
            len = static_cast<uint32_t>(b.size() - o - 8);
        if (std::memcmp(b.data() + o, "fmt ", 4) == 0 && len >= 16) {
            unsigned tag = u16(o + 8);
            w.channels = static_cast<int>(u16(o + 10));
            w.rate = static_cast<int>(u32(o + 12));
            bits = static_cast<int>(u16(o + 22));
            if ((tag != 1 && tag != 0xFFFE) || bits != 16)
                throw SourceError(path + ": only 16-bit PCM is read");
        } else if (std::memcmp(b.data() + o, "data", 4) == 0) {
            // bits is still 0 until a format chunk has passed the checks, so it doubles as the
            // sign that channels and rate are known.
            if (!bits)
                throw SourceError(path + ": data before the format");
            w.samples.resize(len / 2);
            // WAVE stores samples low byte first, so copying the raw bytes gives the right values
            // on a little-endian machine. An odd last byte is dropped by len / 2.
            std::memcpy(w.samples.data(), b.data() + o + 8, w.samples.size() * 2);
            return w;
        }
        // Chunks start at even offsets, so an odd length is followed by one padding byte that the
        // length doesn't count.
        o += 8 + len + (len & 1);
    }
    throw SourceError(path + ": no sound data");
}

void writeWav(const std::string& path, const Wave& w)
{
    ByteWriter out;
    uint32_t bytes = static_cast<uint32_t>(w.samples.size() * 2);
    for (char c : std::string("RIFF"))
        out.u8(static_cast<uint8_t>(c));
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 8 + 16 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    out.u32(36 + bytes);
    for (char c : std::string("WAVEfmt "))
        out.u8(static_cast<uint8_t>(c));
    out.u32(16);
    out.u16(1);
    out.u16(static_cast<unsigned>(w.channels));
    out.u32(static_cast<uint32_t>(w.rate));
    out.u32(static_cast<uint32_t>(w.rate * w.channels * 2));
    out.u16(static_cast<unsigned>(w.channels * 2));
    out.u16(16);
    for (char c : std::string("data"))
        out.u8(static_cast<uint8_t>(c));
    out.u32(bytes);
    for (int16_t s : w.samples)
        out.u16(static_cast<uint16_t>(s));
    out.save(path);
}

} // namespace

// Reads the settings above the first "track" line and stops there. Settings left out keep the
// defaults of ScoreTiming; one given twice takes the later value.
ScoreTiming readTiming(const TextSource& src)
{
    ScoreTiming t;
    for (const SourceLine& l : src.lines()) {
        const std::string& cmd = l.words[0];
        if (cmd == "track")
            break;
        if (l.words.size() != 2)
            src.fail(l, "\"" + cmd + "\" takes one value");
        if (cmd == "tempo")
            t.tempo = src.number(l, l.words[1]);
        else if (cmd == "beats")
            t.beats = src.integer(l, l.words[1]);
        else if (cmd == "bars")
            t.bars = src.integer(l, l.words[1]);
        else if (cmd == "tail")
            t.tail = src.number(l, l.words[1]);
        else if (cmd == "peak") {
            t.peak = src.number(l, l.words[1]);
            if (!(t.peak > 0 && t.peak <= 1))
                src.fail(l, "the peak lies above 0 and at most 1");
        } else
            src.fail(l, "unknown setting \"" + cmd + "\"");
        // Checks the whole struct after each line; the defaults pass, so a failure comes from the
        // line just read.
        if (!(t.tempo > 0 && t.beats > 0 && t.bars > 0 && t.tail >= 0))
            src.fail(l, "tempo, beats and bars must be positive, the tail not negative");
    }
    return t;
}

void buildMidi(const TextSource& src, const std::string& outPath)
{
    ScoreTiming timing = readTiming(src);
    std::vector<Track> tracks;
    // Runs parallel to tracks. Each word keeps a pointer to its source line for error messages, so
    // the lines of src must stay in place until the tracks have been played.
    std::vector<std::vector<std::pair<const SourceLine*, std::string>>> words;
    for (const SourceLine& l : src.lines()) {
        if (l.words[0] == "track") {
            // "track", the name and the key value pairs make an even number of words.
            if (l.words.size() < 2 || l.words.size() % 2 != 0)
                src.fail(l, "track NAME followed by key value pairs");
            Track t;
            t.name = l.words[1];
            bool channelGiven = false;
            for (size_t k = 2; k + 1 < l.words.size(); k += 2) {
                const std::string& key = l.words[k];
                int v = src.integer(l, l.words[k + 1]);
                if (key == "channel") {
                    if (v < 1 || v > 16)
                        src.fail(l, "channels run from 1 to 16");
                    t.channel = v - 1;
                    channelGiven = true;
                    continue;
                }
                if (v < 0 || v > 127)
                    src.fail(l, key + " runs from 0 to 127");
                if (key == "program")
                    t.program = v;
                else if (key == "volume")
                    t.volume = v;
                else if (key == "pan")
                    t.pan = v;
                else if (key == "reverb")
                    t.reverb = v;
                else if (key == "chorus")
                    t.chorus = v;
                else
                    src.fail(l, "unknown track setting \"" + key + "\"");
            }
            if (!channelGiven)
                src.fail(l, "a track names its channel");
            tracks.push_back(t);
            words.emplace_back();
        } else if (!tracks.empty()) {
            for (const auto& w : l.words)
                words.back().push_back({&l, w});
        }
    }
    if (tracks.empty())
        throw SourceError(src.path() + ": a score needs at least one track");

    const double loopBeats = double(timing.bars) * timing.beats;
    // The tail is in seconds and has to become beats: at tempo 112, 3 seconds are 5.6 beats, so a
    // loop of 32 beats ends at 37.6 * 480 = 18048 ticks.
    const long endTick = std::lround((loopBeats + timing.tail * timing.tempo / 60.0) * kTicksPerBeat);
    ByteWriter file;
    ByteWriter header;
    header.be16(1);
    // One more than the score's tracks, for the tempo track written first.
    header.be16(static_cast<unsigned>(tracks.size() + 1));
    header.be16(kTicksPerBeat);
    chunk(file, "MThd", header);

    // Takes the events by value because it sorts them. The sort must be stable so that messages
    // with equal tick and order, such as the setup messages, keep the order they were added in.
    auto writeTrack = [&](std::vector<Event> events, const std::string& name) {
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
            return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
        });
        ByteWriter body;
        varLen(body, 0);
        body.u8(0xFF);
        body.u8(0x03);
        varLen(body, static_cast<uint32_t>(name.size()));
        for (char c : name)
            body.u8(static_cast<uint8_t>(c));
        long at = 0;
        for (const Event& e : events) {
            varLen(body, static_cast<uint32_t>(e.tick - at));
            at = e.tick;
            body.bytes.insert(body.bytes.end(), e.bytes.begin(), e.bytes.end());
        }
        // The end marker waits until endTick, so the file's length includes the tail. If the last
        // event lies later, the marker follows it directly instead of getting a negative delta.
        varLen(body, static_cast<uint32_t>(std::max(0L, endTick - at)));
        body.u8(0xFF);
        body.u8(0x2F);
        body.u8(0x00);
        chunk(file, "MTrk", body);
    };

    // MIDI gives the tempo as microseconds a beat in three bytes, high byte first: tempo 120 is
    // 500000, or 07 A1 20.
    uint32_t usPerBeat = static_cast<uint32_t>(std::lround(60000000.0 / timing.tempo));
    writeTrack({{0, 0, {0xFF, 0x51, 0x03, uint8_t(usPerBeat >> 16), uint8_t(usPerBeat >> 8), uint8_t(usPerBeat)}},
                {0, 0, {0xFF, 0x58, 0x04, uint8_t(timing.beats), 2, 24, 8}}},
               "tempo");
    for (size_t k = 0; k < tracks.size(); ++k) {
        Track& t = tracks[k];
        uint8_t ch = static_cast<uint8_t>(t.channel);
        t.events.push_back({0, -1, {uint8_t(0xC0 | ch), uint8_t(t.program)}});
        t.events.push_back({0, -1, {uint8_t(0xB0 | ch), 7, uint8_t(t.volume)}});
        t.events.push_back({0, -1, {uint8_t(0xB0 | ch), 10, uint8_t(t.pan)}});
        t.events.push_back({0, -1, {uint8_t(0xB0 | ch), 91, uint8_t(t.reverb)}});
        t.events.push_back({0, -1, {uint8_t(0xB0 | ch), 93, uint8_t(t.chorus)}});
        Player player{src, t};
        player.play(words[k], 0, words[k].size());
        // Lengths like 1/3 aren't exact in binary, so the sum is compared with a small tolerance.
        if (std::fabs(player.beat - loopBeats) > 1e-6) {
            std::ostringstream msg;
            msg << src.path() << ": track \"" << t.name << "\" lasts " << player.beat << " beats, the loop "
                << loopBeats;
            throw SourceError(msg.str());
        }
        writeTrack(t.events, t.name);
    }
    file.save(outPath);
}

void foldLoop(const ScoreTiming& timing, const std::string& inWav, const std::string& outWav, double peakLevel)
{
    Wave in = readWav(inWav);
    if (in.channels < 1 || in.rate <= 0)
        throw SourceError(inWav + ": no channels");
    const size_t ch = static_cast<size_t>(in.channels);
    // Counted in frames; multiplied by the channel count below, so that folding by the remainder
    // keeps every sample on its own channel.
    const size_t loop = static_cast<size_t>(std::lround(timing.loopSeconds() * in.rate));
    std::vector<double> sum(loop * ch, 0.0);
    // Sums in double because overlapping samples may exceed 16 bits. With 96000 stereo frames,
    // sample 192001 is added to sample 1. A rendering shorter than the loop leaves the rest at 0.
    for (size_t i = 0; i < in.samples.size(); ++i)
        sum[i % (loop * ch)] += in.samples[i];
    // Starting at 1 avoids dividing by 0 for a silent rendering. It doesn't alter other gains,
    // since sums of whole samples are either 0 or at least 1 in size.
    double peak = 1;
    for (double v : sum)
        peak = std::max(peak, std::fabs(v));
    // Scales quiet renderings up as well as loud ones down: a summed peak of 40000 with peakLevel
    // 0.7 gives a gain of about 0.573 and a loudest sample of 22937.
    const double gain = peakLevel * 32767.0 / peak;
    Wave out{in.channels, in.rate, {}};
    out.samples.resize(sum.size());
    for (size_t i = 0; i < sum.size(); ++i)
        out.samples[i] = static_cast<int16_t>(std::lround(sum[i] * gain));
    writeWav(outWav, out);
}

} // namespace datagen
