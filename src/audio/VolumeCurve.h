#pragma once
// The gain of a volume level, for every volume setter of the sound output
// and the music player. Levels outside 0..1 (and NaN) are clamped first, so
// that no gain leaves 0..1. The gain is 1 - (1 - level)^2.
inline float volumeCurve(float level)
{
    if (!(level > 0.0f))
        level = 0.0f;
    if (level > 1.0f)
        level = 1.0f;
    const float u = 1.0f - level;
    return 1.0f - u * u;
}
