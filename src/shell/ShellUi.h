/*
 * Maps the shell's own names onto identifiers from ui/UINames.h, so a changed layout name is
 * corrected here while the code using these constants stays as it is. Being inline constants, they
 * can be included in several sources.
 */
#pragma once
// The UI file's entries that the game object itself uses, by their layout names.
#include "ui/UINames.h"

namespace shellui {
inline constexpr int kLogoImage = uires::img::IMG_LOGO_PLACEHOLDER;
inline constexpr int kLinkImage = uires::img::IMG_LINK_PLACEHOLDER;
inline constexpr int kCursorImage = uires::img::IMG_CURSOR;
inline constexpr int kCursorRect = uires::rect::RECT_CURSOR;
inline constexpr int kCursorPressedRect = uires::rect::RECT_CURSOR_PRESSED;
// Taken from the tree group, unlike kVersionWidget, which comes from the widget group. All are
// plain int, so the compiler does not catch one used as the other.
inline constexpr int kLogoWidget = uires::tree::TREE_LOGO;
inline constexpr int kLinkWidget = uires::tree::TREE_LINK;
inline constexpr int kLinkEventList = uires::evl::EVL_LINK;
inline constexpr int kVersionWidget = uires::wid::W_OPTIONS_VERSION;
inline constexpr int kOptionsTree = uires::tree::TREE_OPTIONS;
inline constexpr int kMuteSwitch = uires::wid::W_OPTIONS_MUTE;
inline constexpr int kFullScreenSwitch = uires::wid::W_OPTIONS_FULL_SCREEN;
inline constexpr int kSwitchOnRect = uires::rect::RECT_SWITCH_ON;
inline constexpr int kSwitchOffRect = uires::rect::RECT_SWITCH_OFF;
inline constexpr int kSwitchLockedOnRect = uires::rect::RECT_SWITCH_ON_LOCKED;
inline constexpr int kSwitchLockedOffRect = uires::rect::RECT_SWITCH_OFF_LOCKED;
inline constexpr int kBusyText = uires::str::STR_WAIT_SIGN;
inline constexpr int kBusyFont = uires::font::FONT_NEON;
} // namespace shellui
