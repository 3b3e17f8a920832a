// The wave output device on SDL audio. SDL opens the default device in the
// format asked for and converts to whatever the hardware takes; its audio
// thread pulls the written buffers from the queue.
#include "platform/audio/QueuedWaveOut.h"

#include <SDL.h>

namespace {

class SdlWaveOut final : public QueuedWaveOut {
public:
    ~SdlWaveOut() override { close(); }

    int deviceCount() override
    {
        if (!initAudio())
            return 0;
        int n = SDL_GetNumAudioDevices(0);
        // A negative count means the driver cannot list its devices; its
        // default device may still open, so count that one.
        return n < 0 ? 1 : n;
    }

protected:
    bool startOutput(const WaveFormat& format) override
    {
        if (!initAudio())
            return false;
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = static_cast<int>(format.samplesPerSec);
        want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.channels);
        // About 23 ms at 22050 Hz: short against the 125 ms buffers, so a
        // returned buffer is reported close to when it finished.
        want.samples = 512;
        want.callback = &SdlWaveOut::audioCallback;
        want.userdata = this;
        SDL_AudioSpec have;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            quitAudio();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void stopOutput() override
    {
        if (device_ != 0) {
            // Joins SDL's audio thread: no callback runs after this.
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        quitAudio();
    }

    void resumeOutput() override
    {
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 0);
    }

private:
    static void SDLCALL audioCallback(void* user, Uint8* stream, int len)
    {
        auto* self = static_cast<SdlWaveOut*>(user);
        self->queue_.pull(stream, len > 0 ? static_cast<size_t>(len) : 0);
    }

    bool initAudio()
    {
        if (initialised_)
            return true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        initialised_ = true;
        return true;
    }

    void quitAudio()
    {
        if (initialised_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
};

} // namespace

WaveOutDevice& systemWaveOut()
{
    static SdlWaveOut device;
    return device;
}
