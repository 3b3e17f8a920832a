#pragma once
// The program's one sampled-sound output: a 22050 Hz 16-bit stereo stream fed
// by a software mixer on the main thread, two 125 ms buffers in flight, three
// volume categories with fades, and the listener for positional sounds.
// Everything but the device callback runs on the main thread.
#include <cstdint>

#include "audio/QMActiveWave.h"
#include "audio/QMWave.h"

class WaveOutDevice;
struct WaveHeader;

enum SoundCategory { kSoundSfx = 0, kSoundAmbient = 1, kSoundStream = 2 };

namespace QMSound {

inline constexpr int kCategories = 3;
inline constexpr int kBufferFrames = 2756;             // 125 ms
inline constexpr int kBufferBytes = kBufferFrames * 4; // 11024
inline constexpr int kPoolSize = 24;
inline constexpr int kMaxMixed = 2 * kPoolSize;

// Opens the output; false (and the game runs silent) when there is no device
// or it will not open. true at once when already open.
bool init();
void shutdown();

bool isOpen();
bool isStarted();
bool isMuted();
// Also mutes or un-mutes the MIDI player.
void setMuted(bool muted);

// v is a level 0..1 (clamped); each maps it to 1 - (1 - v)^2. Categories
// outside 0..2 are ignored.
void setCategoryVolume(int category, float v);
void setCategoryFadeNow(int category, float v);
void setCategoryFadeTarget(int category, float v);
// fade level x user gain, as of the last update; 0 outside 0..2.
float categoryVolume(int category);
float categoryFadeLevel(int category);
// Where a voice of this category reads its category's volume; null outside 0..2.
const float* categoryVolumeSlot(int category);

void setListener(const SoundVec3& position);

// Once per update step: fades, the voice lists, and a refill of every
// buffer the device has returned.
void update(float dt);

// The voice, or an empty handle when nothing starts: output closed, no wave,
// volume 0, muted, category out of range, or no free voice. category -1
// takes the wave's own. delayFrames postpones the start.
VoiceHandle play(QMWave* wave, bool loop, float volume, float pitch, int category = -1, bool autoRelease = true,
                 SoundEndCallback endCallback = nullptr, uint32_t delayFrames = 0);
// As play, at a position; with cull set, a sound at or beyond maxDistance
// from the listener does not start.
VoiceHandle play3d(QMWave* wave, const SoundVec3& position, float minDistance, float maxDistance, bool loop,
                   float volume, float pitch, int category = -1, bool autoRelease = true, bool cull = true,
                   SoundEndCallback endCallback = nullptr, uint32_t delayFrames = 0);
VoiceHandle playEffect(QMWave* wave, bool loop, float volume, float pitch);
VoiceHandle playAmbient(QMWave* wave, bool loop, float volume, float pitch);

// Stops the voice; the next update gives it back to its pool. A stale or
// empty handle is ignored.
VoiceHandle stop(const VoiceHandle& voice);
// Re-pitches a voice the handle still owns; false otherwise.
bool setPitch(const VoiceHandle& voice, float pitch);

// The device callback: records a returned buffer in a free slot.
void waveOutCallback(WaveHeader* header, void* user);
// Hands a buffer to the device and notes the time.
void submit(WaveHeader* header);
// Fills a buffer from the voices chosen by the last update.
void mix(WaveHeader* header);

// Moves on at each shutdown, retiring every handle of that run.
uint32_t voiceEpoch();

// The device used by the next init; null means the system's.
void useDevice(WaveOutDevice* device);

// For tests and diagnostics.
int freePlainVoices();
int freePositionalVoices();
int activeVoices();
int mixedVoices();
// The i-th voice the last update chose for mixing, or null past the last.
const QMActiveWave* mixedVoice(int i);
WaveHeader* outputHeader(int i);
WaveHeader* finishedSlot(int i);

} // namespace QMSound
