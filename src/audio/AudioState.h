#pragma once
// Returns the audio layer's program-wide choices to their start: the output
// and MIDI devices chosen for the next open go back to the system's, and the
// mute switch goes off. The mixer's voices, buffers and the MIDI song live
// between init and shutdown and are released there; a reset leaves an open
// output alone. New
// program-wide state of src/audio is added to resetAudioState
// (AudioState.cpp), and its file includes this header.
#include "platform/StateReset.h"

void resetAudioState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Audio, resetAudioState);
