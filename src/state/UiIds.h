#pragma once
// Entries of the UI file that the state code reads and that have no name in
// the layout sources yet. Each constant is the entry's index in its table.
namespace StateUi {

// Strings.
inline constexpr int kStrThousandsSeparator = 279;   // its first character
inline constexpr int kStrFireworkSetTitle = 284;
inline constexpr int kStrFruitSetTitle = 285;
inline constexpr int kStrTikiSetTitle = 287;
// Level n (1..20) of set s is titled by string kStrLevelTitleBase[s] + n.
inline constexpr int kStrLevelTitleBase[3] = {143, 163, 183};
// Badge titles of set s: 11 strings from kStrBadgeTitleFirst[s].
inline constexpr int kStrBadgeTitleFirst[3] = {92, 81, 103};

// Award icons: firework awards 10..22 on one image, tiki powers 200..207 on another.
inline constexpr int kImgFireworkAwardIcons = 51;
inline constexpr int kImgTikiAwardIcons = 99;
inline constexpr int kRectFireworkAwardIcon[13] = {290, 296, 288, 292, 295, 289, 300,
                                                   293, 294, 291, 297, 298, 299};   // awards 10..22
inline constexpr int kRectTikiAwardIcon[8] = {591, 592, 593, 594, 598, 596, 595, 597};   // 200..207

// The volcano area's unlock display: layout tree and the widget holding the
// nine covers.
inline constexpr int kTreeVolcanoArea = 276;
inline constexpr int kWidgetUnlocks = 2445;

} // namespace StateUi
