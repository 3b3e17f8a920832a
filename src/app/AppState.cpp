/*
 * Puts the frame clock back to zero and unsuspended, without reading the time.
 */
#include "app/AppState.h"

#include "app/QMApplet.h"

void resetAppState()
{
    FrameClock::lastTime = FrameClock::prevTime = 0;
    FrameClock::delta = 0;
    FrameClock::smoothedDelta = 0.0f;
    FrameClock::stepAccumulator = 0;
    FrameClock::suspended = false;
}
