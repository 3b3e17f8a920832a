#pragma once
// The UI resources the effects draw with, by the names of the layout, and
// null-safe lookups into the program's resource set.
#include <cstdint>

#include "render/UIrect.h"
#include "ui/UINames.h"

class QMSprite;
class UIfont;

namespace fxui {
inline constexpr int kCoinSheet = uires::img::IMG_COIN_SHEET;
inline constexpr int kSun = uires::img::IMG_SUN;
inline constexpr int kWings = uires::img::IMG_WINGS;
inline constexpr int kCreatureSheet = uires::img::IMG_CREATURES;
inline constexpr int kClouds = uires::img::IMG_CLOUDS;
inline constexpr int kMoon = uires::img::IMG_MOON;
inline constexpr int kGlow = uires::img::IMG_GLOW;
inline constexpr int kFlower = uires::img::IMG_FLOWER;

inline constexpr int kSunRect = uires::rect::RECT_SUN;
inline constexpr int kWingFrames = uires::rect::RECT_WING_FIRST;  // 6 variants x 3 frames
inline constexpr int kCrabFrames = uires::rect::RECT_CRAB_FIRST;  // 4 frames
inline constexpr int kGullFrames = uires::rect::RECT_GULL_FIRST;  // 4 frames
inline constexpr int kCloudRects = uires::rect::RECT_CLOUD_FIRST; // 4 pictures
inline constexpr int kMoonRect = uires::rect::RECT_MOON;
inline constexpr int kGlowRect = uires::rect::RECT_GLOW;
inline constexpr int kFlowerRect = uires::rect::RECT_FLOWER;

inline constexpr int kTextFont = uires::font::FONT_PARTICLE_TEXT;
} // namespace fxui

// Entries of the loaded resource set; null without one or out of range.
QMSprite* fxImage(int index);
const UIrect* fxRect(int index);
UIfont* fxFont(int index);

// ARGB from channels 0..1, each the integer part of 255 x its value.
uint32_t packColour(float r, float g, float b, float a);
