#pragma once
// The UI file entries the state code reads, by the layout's names.
#include "ui/UINames.h"

namespace StateUi {

inline constexpr int kStrThousandsSeparator = uires::str::STR_THOUSANDS_SEP; // its first character
inline constexpr int kStrSetTitle[3] = {uires::str::STR_SET_FIREWORK, uires::str::STR_SET_SMOOTHIE,
                                        uires::str::STR_SET_TIKI};
// Level n (1..20) of set s is titled by string kStrLevelTitleBase[s] + n.
inline constexpr int kStrLevelTitleBase[3] = {uires::str::STR_LEVEL_FIREWORK_1 - 1,
                                              uires::str::STR_LEVEL_SMOOTHIE_1 - 1, uires::str::STR_LEVEL_TIKI_1 - 1};
// Badge titles of set s: 11 strings from kStrBadgeTitleFirst[s].
inline constexpr int kStrBadgeTitleFirst[3] = {uires::str::STR_BADGE_FIREWORK_0, uires::str::STR_BADGE_SMOOTHIE_0,
                                               uires::str::STR_BADGE_TIKI_0};

// Award icons: firework awards 10..22 on one image, the tiki powers 200..207
// on the tiki sheet.
inline constexpr int kImgFireworkAwardIcons = uires::img::IMG_AWARD_ICONS;
inline constexpr int kImgTikiAwardIcons = uires::img::IMG_TILES_TIKI;
inline constexpr int kRectFireworkAwardIcon[13] = {
    uires::rect::RECT_AWARD_10, uires::rect::RECT_AWARD_11, uires::rect::RECT_AWARD_12, uires::rect::RECT_AWARD_13,
    uires::rect::RECT_AWARD_14, uires::rect::RECT_AWARD_15, uires::rect::RECT_AWARD_16, uires::rect::RECT_AWARD_17,
    uires::rect::RECT_AWARD_18, uires::rect::RECT_AWARD_19, uires::rect::RECT_AWARD_20, uires::rect::RECT_AWARD_21,
    uires::rect::RECT_AWARD_22,
};
inline constexpr int kRectTikiAwardIcon[8] = {
    uires::rect::RECT_TIKI_MONKEY,  uires::rect::RECT_TIKI_ORANGE, uires::rect::RECT_TIKI_VIOLET,
    uires::rect::RECT_TIKI_CYAN,    uires::rect::RECT_TIKI_ISLAND, uires::rect::RECT_TIKI_BIG_RED,
    uires::rect::RECT_TIKI_VOLCANO, uires::rect::RECT_TIKI_BOMB,
};

// The volcano area's unlock display: the layout tree, the widget holding the
// covers, and the nine covers.
inline constexpr int kTreeVolcanoArea = uires::tree::TREE_VOLCANO;
inline constexpr int kWidgetUnlocks = uires::wid::W_DOORS;

} // namespace StateUi
