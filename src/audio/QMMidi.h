#pragma once
// The MIDI song player: one prepared song at a time on stream device 0, with
// a music volume, a fade and a tempo that glides toward its target. Where no
// MIDI output exists it stays closed and silent.
#include <cstdint>

class MidiOutDevice;
struct MidiHeader;

struct QMMidiBuffer {
    const uint8_t* data = nullptr; // stream events in the device's format
    uint32_t length = 0;
};

// A prepared song; the player only reads it.
struct QMMidiSong {
    int bufferCount = 0;        // stream buffers
    uint32_t timeDivision = 96; // ticks per quarter note
    uint32_t tempo = 500000;    // microseconds per quarter note
    int buffersToQueue = 0;
    const QMMidiBuffer* buffers = nullptr;
    float channelFactors[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

namespace QMMidi {

bool open();
void close();
bool isOpen();

bool play(const QMMidiSong* song, bool loop);
// true with no song. Waits a bounded time for the device to give the queued
// buffers back; false when the stream will not stop or let go of them.
bool stop();
bool pause();
bool resume();
bool isPlaying();
const QMMidiSong* currentSong();

// Levels 0..1 (clamped), mapped to 1 - (1 - v)^2.
void setVolume(float v);
void setFadeNow(float v);
void setFadeTarget(float v);
float volume();
float fadeLevel();

void setMuted(bool muted);

// Sends channel volume (controller 7) to all 16 channels for this level.
void applyChannelVolumes(float level);
// Once per update step.
void update(float dt);

// The tempo the current one glides toward, 1000 per update.
void setTargetTempo(uint32_t microsecondsPerQuarter);
uint32_t tempo();
uint32_t targetTempo();

// The device callback: one buffer has come back.
void midiCallback(MidiHeader* header, void* user);

// Buffers queued and not yet returned.
int outstanding();
// Updates made while a song played, over the whole run.
uint32_t updateCount();

// The device used by the next open; null means the system's.
void useDevice(MidiOutDevice* device);

} // namespace QMMidi
