#pragma once
// Frames compared with stored pictures, channel by channel within a small
// tolerance: the one compare-or-store of every golden test. `matchesGolden`
// looks in tests/expected/, `matchesGoldenIn` in another folder of the tree.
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
// The same with the picture in `dir` (relative to the source tree) instead.
bool matchesGoldenIn(const std::string& dir, const std::string& name, const SoftSurface& frame, int tolerance = 8,
                     int allowedPixels = 0);
bool matchesGoldenIn(const std::string& dir, const std::string& name, const CaptureBitmap& frame, int tolerance = 8,
                     int allowedPixels = 0);

// The part of a frame a test is about, in frame pixels; the golden holds only
// that part, so a change elsewhere in the frame (a backdrop, another widget)
// neither fails the test nor has to be re-stored.
struct GoldenCrop {
    int x = 0, y = 0, w = 0, h = 0;
};
bool matchesGolden(const std::string& name, const SoftSurface& frame, GoldenCrop crop, int tolerance = 8,
                   int allowedPixels = 0);
