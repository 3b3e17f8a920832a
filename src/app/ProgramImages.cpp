/*
 * Computes two pictures pixel by pixel from distance and wave formulas. Colours are doubles from 0
 * to 1, blended by mix() and turned into a 32-bit word by pack() as the last step. Each pixel is
 * sampled at its centre, hence the added 0.5, and the shapes are laid down in code order, so a
 * later one covers those before it.
 */
#include "app/ProgramImages.h"

#include <algorithm>
#include <cmath>

namespace {

struct Rgb {
    double r, g, b;
};

// A t of 0 gives a and 1 gives b; the clamp lets callers pass values outside that range.
Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

std::uint32_t pack(const Rgb& c, double alpha = 1.0)
{
    // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5); };
    return (byte(alpha) << 24) | (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

// Coverage of a disc edge over one pixel, for smooth outlines.
double edge(double distance, double radius) { return std::clamp(radius - distance + 0.5, 0.0, 1.0); }

} // namespace

ProgramImage makeSplashPicture()
{
    ProgramImage img;
    img.width = 200;
    img.height = 147;
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);

    const Rgb skyTop{0.16, 0.12, 0.38};
    const Rgb skyLow{0.98, 0.56, 0.30};
    const Rgb sun{1.0, 0.86, 0.42};
    const Rgb seaNear{0.04, 0.20, 0.36};
    const Rgb seaFar{0.18, 0.42, 0.58};
    const Rgb island{0.10, 0.22, 0.12};
    const Rgb frame{0.96, 0.92, 0.80};
    const double horizon = 96.0;

    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const double fx = x + 0.5;
            const double fy = y + 0.5;
            Rgb c;
            if (fy < horizon) {
                c = mix(skyTop, skyLow, fy / horizon);
                // The sun's centre lies on the horizon, and this branch covers only the sky, so
                // just its upper half appears.
                const double d = std::hypot(fx - 128.0, fy - horizon);
                // The cover is 1 up to a distance of 23.5, one half at 24 and 0 from 24.5 on.
                c = mix(c, sun, edge(d, 24.0));
                // A soft glow around the sun.
                c = mix(c, sun, 0.35 * std::exp(-std::max(0.0, d - 24.0) / 14.0));
            } else {
                const double t = (fy - horizon) / (img.height - horizon);
                c = mix(seaFar, seaNear, t);
                // Sun glitter: broken bands under the sun.
                const double band = std::sin(fy * 1.7) * std::sin(fx * 0.35 + fy);
                // The glitter reaches 26 pixels to each side at the horizon and narrows to about
                // 13 at the bottom.
                if (std::fabs(fx - 128.0) < 26.0 * (1.0 - t * 0.5) && band > 0.55)
                    c = mix(c, sun, 0.6);
            }
            // An island on the left with a hill and a palm-like stroke.
            const double hill = horizon - 16.0 * std::exp(-((fx - 52.0) * (fx - 52.0)) / 420.0);
            // The hill peaks 16 pixels above the horizon at x = 52; the shore goes 2 pixels below
            // it, over the sea.
            if (fy >= hill && fy < horizon + 2.0 && fx > 14.0 && fx < 92.0)
                c = island;
            // The trunk leans right: its centre is at x = 58 at height 80 and at 58 + 28 x 0.18 =
            // 63.04 at height 52, close to where the leaves meet.
            const double trunkX = 58.0 + (horizon - 16.0 - fy) * 0.18;
            if (fy > horizon - 44.0 && fy < horizon - 14.0 && std::fabs(fx - trunkX) < 1.3)
                c = island;
            for (int leaf = 0; leaf < 5; ++leaf) {
                // The angles run from -2.6 to -0.4 radians; y grows downwards, so they all point
                // up.
                const double a = -2.6 + leaf * 0.55;
                const double cx = 63.4, cy = horizon - 44.0;
                const double along = (fx - cx) * std::cos(a) + (fy - cy) * std::sin(a);
                const double across = -(fx - cx) * std::sin(a) + (fy - cy) * std::cos(a);
                // The squared term bends the leaf, and its half width tapers from 1.6 to about 0.5
                // at the tip.
                if (along > 0.0 && along < 18.0 && std::fabs(across + along * along * 0.02) < 1.6 - along * 0.06)
                    c = island;
            }
            // A two-pixel frame with a dark inner line.
            const int border = std::min(std::min(x, y), std::min(img.width - 1 - x, img.height - 1 - y));
            // Drawn after the scene, so that nothing covers the frame.
            if (border < 2)
                c = frame;
            else if (border == 2)
                c = mix(frame, skyTop, 0.7);
            img.pixels[static_cast<size_t>(y) * img.width + x] = pack(c);
        }
    }
    return img;
}

ProgramImage makeWindowIcon()
{
    ProgramImage img;
    img.width = 32;
    img.height = 32;
    img.pixels.resize(32 * 32);
    const Rgb sunCore{1.0, 0.88, 0.40};
    const Rgb sunRim{0.98, 0.50, 0.22};
    const Rgb wave{0.12, 0.42, 0.66};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double fx = x + 0.5;
            const double fy = y + 0.5;
            const double d = std::hypot(fx - 16.0, fy - 14.0);
            double alpha = edge(d, 12.0);
            // Past the radius mix() holds the rim colour while alpha fades to 0.
            Rgb c = mix(sunCore, sunRim, d / 12.0);
            // The crest swings between 20 and 24, so the wave covers the foot of the disc, which
            // reaches down to 26.
            const double crest = 22.0 + 2.0 * std::sin(fx * 0.5);
            if (fy > crest && fy < 30.0 && fx > 1.0 && fx < 31.0) {
                c = wave;
                // The wave also fills pixels outside the disc, where alpha would be 0.
                alpha = 1.0;
            }
            img.pixels[static_cast<size_t>(y) * 32 + x] = pack(c, alpha);
        }
    }
    return img;
}
