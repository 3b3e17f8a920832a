/*
 * Clears the sound mute, and device choices only where an output is closed.
 */
#include "audio/AudioState.h"

#include "audio/QMMidi.h"
#include "audio/QMSound.h"

void resetAudioState()
{
    if (!QMSound::isOpen())
        QMSound::useDevice(nullptr);
    if (!QMMidi::isOpen())
        QMMidi::useDevice(nullptr);
    QMSound::setMuted(false);
}
