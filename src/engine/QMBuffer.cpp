/*
 * Shared parts of the streams: floats built on the virtual integer reads, and the clamping of seek
 * targets.
 */
#include "engine/QMBuffer.h"

#include <cstring>

float QMBuffer::readFloat()
{
    uint32_t bits = readU32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

bool QMBuffer::tryReadFloat(float* dest)
{
    int32_t bits;
    if (!tryReadS32(&bits))
        return false;
    std::memcpy(dest, &bits, sizeof *dest);
    return true;
}

int32_t QMBuffer::seekTarget(int32_t offset) const
{
    int64_t p = static_cast<int64_t>(origin) + offset;
    if (p > end)
        p = end;
    // Tested last, so lowerBound wins should end lie below it.
    if (p < lowerBound)
        p = lowerBound;
    return static_cast<int32_t>(p);
}
