#pragma once
// Frames of the software device compared with stored pictures in
// tests/expected/, channel by channel within a small tolerance.
//
// With PELNORA_UPDATE_GOLDENS=1 the frame is stored instead of compared. On
// a difference the frame and a picture of the differing pixels (red on the
// darkened golden) are written to <build>/golden-diff/ for a look.
#include <string>

struct CaptureBitmap;
class SoftSurface;

// A test failure names the first differing pixels; answers whether it matched
// (or was stored).
bool matchesGolden(const std::string& name, const SoftSurface& frame, int tolerance = 8, int allowedPixels = 0);
// The same for a frame read back from either renderer (0xAARRGGBB words).
bool matchesGolden(const std::string& name, const CaptureBitmap& frame, int tolerance = 8, int allowedPixels = 0);
