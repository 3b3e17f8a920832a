/*
 * Compares a frame with a stored PNG, or stores the frame as that PNG when PELNORA_UPDATE_GOLDENS
 * is set. The public overloads check or cut the frame and pass it on as packed 0xAARRGGBB words;
 * matchesPixels() does the file work and the comparison. Problems are reported as gtest failures
 * along with the boolean result. When the picture is missing, has another size or differs in more
 * pixels than allowed, the frame is also written under the build folder.
 */
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/d3d/SoftDevice.h"
#include "render/ImageDecode.h"
#include "render/QMGraphics.h"
#include "render/PngWriter.h"
#include "support/TestSupport.h"

namespace {

unsigned channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// PNG decoding gives bytes R, G, B, A; the device holds 0xAARRGGBB words.
uint32_t argbOfRgba(uint32_t w) { return 0xFF000000u | (w & 0xFF) << 16 | ((w >> 8) & 0xFF) << 8 | ((w >> 16) & 0xFF); }

// An empty diff means no comparison took place, so only the frame is written. ADD_FAILURE serves
// here to put the path into the test's output; the callers return false themselves.
void writeBesideBuild(const std::string& name, int w, int h, const std::vector<uint32_t>& frame,
                      const std::vector<uint32_t>& diff)
{
    const std::filesystem::path dir = std::filesystem::path(PELNORA_BINARY_DIR) / "golden-diff";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string error;
    const std::string actual = (dir / (name + ".png")).string();
    if (writePng(actual, w, h, frame.data(), 0, PngPixelOrder::ARGB, false, &error))
        ADD_FAILURE() << "the frame is in " << actual;
    if (!diff.empty()) {
        const std::string where = (dir / (name + "-diff.png")).string();
        writePng(where, w, h, diff.data(), 0, PngPixelOrder::ARGB, false, &error);
        ADD_FAILURE() << "its difference is in " << where;
    }
}

bool matchesPixels(const std::string& dir, const std::string& name, int w, int h, const std::vector<uint32_t>& pixels,
                   int tolerance, int allowedPixels)
{
    const auto path = testsupport::sourcePath(dir + "/" + name + ".png");
    // Only the presence of the variable counts, so a value of 0 stores as well. Nothing is
    // compared on this path.
    if (std::getenv("PELNORA_UPDATE_GOLDENS")) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::string error;
        EXPECT_TRUE(writePng(path.string(), w, h, pixels.data(), 0, PngPixelOrder::ARGB, false, &error)) << error;
        return true;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "missing " << path << "; PELNORA_UPDATE_GOLDENS=1 stores it";
        writeBesideBuild(name, w, h, pixels, {});
        return false;
    }
    PngImage golden;
    const bool decoded = golden.decodeFile(f);
    // Closed before the result is looked at, so no return below leaves the file open.
    std::fclose(f);
    if (!decoded || golden.width != w || golden.height != h) {
        ADD_FAILURE() << path << " is not a " << w << " x " << h << " picture";
        writeBesideBuild(name, w, h, pixels, {});
        return false;
    }
    std::vector<uint32_t> diff(static_cast<size_t>(w) * h);
    int differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t want = argbOfRgba(golden.pixels[y * golden.width + x]);
            const uint32_t got = pixels[static_cast<size_t>(y) * w + x];
            bool off = false;
            // Only blue, green and red are compared; alpha is ignored. The channels are unsigned,
            // so they become int before the subtraction to keep it from wrapping. With a tolerance
            // of 8, 100 against 108 matches and 100 against 109 does not.
            for (int sh : {0, 8, 16})
                off = off ||
                      std::abs(static_cast<int>(channel(got, sh)) - static_cast<int>(channel(want, sh))) > tolerance;
            // Dividing the sum by 12 gives a quarter of the mean brightness: white becomes 765 /
            // 12 = 63, so the red marks stand out.
            const uint32_t grey = (channel(want, 16) + channel(want, 8) + channel(want, 0)) / 12;
            diff[static_cast<size_t>(y) * w + x] = off ? 0xFFFF0000u : 0xFF000000u | grey << 16 | grey << 8 | grey;
            // The short circuit makes differing count just the pixels that are off, while only the
            // first five are spelled out.
            if (off && differing++ < 5)
                ADD_FAILURE() << name << " differs at " << x << "," << y << ": got " << std::hex << (got & 0xFFFFFF)
                              << " want " << (want & 0xFFFFFF);
        }
    if (differing <= allowedPixels)
        return true;
    ADD_FAILURE() << name << ": " << differing << " pixels differ from " << path;
    writeBesideBuild(name, w, h, pixels, diff);
    return false;
}

} // namespace

bool matchesGolden(const std::string& name, const SoftSurface& frame, GoldenCrop crop, int tolerance, int allowedPixels)
{
    const int fw = static_cast<int>(frame.desc().width), fh = static_cast<int>(frame.desc().height);
    // A crop may touch the frame's edge: at width 800, x 700 with w 100 passes and w 101 fails. A
    // default GoldenCrop has no area and is refused. Without this check the copy below could read
    // outside the frame.
    if (crop.w <= 0 || crop.h <= 0 || crop.x < 0 || crop.y < 0 || crop.x + crop.w > fw || crop.y + crop.h > fh) {
        ADD_FAILURE() << name << ": the crop " << crop.x << "," << crop.y << " " << crop.w << " x " << crop.h
                      << " is not inside the " << fw << " x " << fh << " frame";
        return false;
    }
    const std::vector<uint32_t> all = frame.readPixels();
    std::vector<uint32_t> part(static_cast<size_t>(crop.w) * crop.h);
    for (int y = 0; y < crop.h; ++y)
        for (int x = 0; x < crop.w; ++x)
            part[static_cast<size_t>(y) * crop.w + x] = all[static_cast<size_t>(crop.y + y) * fw + crop.x + x];
    return matchesPixels("tests/expected", name, crop.w, crop.h, part, tolerance, allowedPixels);
}

bool matchesGoldenIn(const std::string& dir, const std::string& name, const SoftSurface& frame, int tolerance,
                     int allowedPixels)
{
    return matchesPixels(dir, name, static_cast<int>(frame.desc().width), static_cast<int>(frame.desc().height),
                         frame.readPixels(), tolerance, allowedPixels);
}

bool matchesGoldenIn(const std::string& dir, const std::string& name, const CaptureBitmap& frame, int tolerance,
                     int allowedPixels)
{
    // An empty 0 x 0 bitmap passes the size test, since 0 equals 0, so the width is checked as
    // well.
    if (frame.pixels.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) ||
        frame.width <= 0) {
        ADD_FAILURE() << name << ": no frame was read back";
        return false;
    }
    return matchesPixels(dir, name, frame.width, frame.height, frame.pixels, tolerance, allowedPixels);
}

bool matchesGolden(const std::string& name, const SoftSurface& frame, int tolerance, int allowedPixels)
{
    return matchesGoldenIn("tests/expected", name, frame, tolerance, allowedPixels);
}

bool matchesGolden(const std::string& name, const CaptureBitmap& frame, int tolerance, int allowedPixels)
{
    return matchesGoldenIn("tests/expected", name, frame, tolerance, allowedPixels);
}
