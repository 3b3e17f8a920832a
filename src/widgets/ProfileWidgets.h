#pragma once
// The profile screen's two tinting widgets. HotProfileW colours the pictures
// of a profile-list entry: the current profile's entry, else the entry under
// the pointer. HotPhotoW colours the frame of a character photo while the
// pointer is on it; the summary's photo blinks instead until it is steady.
// Neither draws anything of its own.
#include <cstdint>

#include "ui/UIwidget.h"
#include "widgets/WidgetSlots.h"

class UIwidgetC;

namespace widgettype {
constexpr int HotProfileW = 0x1016;
constexpr int HotPhotoW = 0x1017;
} // namespace widgettype

namespace profiletint {
constexpr uint32_t kCurrent = 0xC0FFFF80u;
constexpr uint32_t kHovered = 0xC080FF80u;
constexpr uint32_t kPlain = 0xC0FFFFFFu;
constexpr uint32_t kPhotoPlain = 0xFFFFFFFFu;
constexpr uint32_t kPhotoLit = 0xFFFFFF80u;
} // namespace profiletint

class HotProfileW : public UIwidget {
public:
    // Appended to the entry's placeholder.
    explicit HotProfileW(UIwidget* placeholder);
    int getType() const override { return widgettype::HotProfileW; }
    void update(int ms) override;
    // The tint the entry takes this step.
    uint32_t entryColour() const;
};

class HotPhotoW : public UIwidget {
public:
    // Appended to the photo's frame, a colour placeholder.
    explicit HotPhotoW(UIwidget* placeholder);
    int getType() const override { return widgettype::HotPhotoW; }
    void update(int ms) override;
    void draw(QMGraphics*) override {}

    bool hoverTint = true;
    bool steady = false;
    float blinkPhase = 0;
};

// The photo of the profile summary, or null.
inline HotPhotoW* profilePhoto = nullptr;
