#pragma once
// The UI file's entries that the game object itself uses.
namespace shellui {
inline constexpr int kLogoImage = 8;
inline constexpr int kLinkImage = 9;
inline constexpr int kCursorImage = 12;
inline constexpr int kCursorRect = 73;
inline constexpr int kCursorPressedRect = 74;
inline constexpr int kLogoWidget = 231;
inline constexpr int kLinkWidget = 233;
inline constexpr int kLinkEventList = 259;
inline constexpr int kVersionWidget = 3180;
inline constexpr int kOptionsTree = 339;
inline constexpr int kMuteSwitch = 3168;
inline constexpr int kFullScreenSwitch = 3172;
inline constexpr int kSwitchOnRect = 99;
inline constexpr int kSwitchOffRect = 100;
inline constexpr int kSwitchLockedOnRect = 101;
inline constexpr int kSwitchLockedOffRect = 102;
inline constexpr int kBusyText = 258;
inline constexpr int kBusyFont = 8;
} // namespace shellui
