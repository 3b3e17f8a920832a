/*
 * Picks tints from the current profile, the pointer and a blink clock, and writes them into the
 * parent's widgets. Both widgets work in update alone, setting the colour before the base update
 * runs.
 */
#include "widgets/ProfileWidgets.h"

#include "state/PelnoraProfile.h"
#include "ui/UIwidgetShape.h"
#include "ui/UIwidgetT.h"
#include "widgets/WidgetHelpers.h"

namespace {

// Folds only A to Z, so accented letters must match exactly. The last comparison needs both names
// to end together: "Ann" differs from "Anna".
bool sameNameIgnoringCase(const char16_t* a, const char16_t* b)
{
    auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// What lies under the cursor in the main root, by the given hit test.
template <class Hit>
UIwidget* underCursor(Hit hit)
{
    float x = 0, y = 0;
    if (!uiMainRoot || !cursorPosition(x, y))
        return nullptr;
    return hit(UIpoint{static_cast<int>(x), static_cast<int>(y)});
}

} // namespace

HotProfileW::HotProfileW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

uint32_t HotProfileW::entryColour() const
{
    const auto* entry = parent;
    if (!entry)
        return profiletint::kPlain;
    // The entry is recognized by its first text, so that text must hold the profile's stored name.
    // The current profile's tint wins over hovering.
    const auto* text = asText(findFirstTextWidget(const_cast<UIwidget*>(entry)));
    Profile* current = currentProfileObject();
    if (current && text && sameNameIgnoringCase(current->storedName(), text->text))
        return profiletint::kCurrent;
    UIwidget* hovered = underCursor([](UIpoint p) { return uiMainRoot->hitTestClickable(p); });
    return hovered == entry && uiPointerReaches(hovered) ? profiletint::kHovered : profiletint::kPlain;
}

void HotProfileW::update(int ms)
{
    if (parent)
        tintImageWidgets(entryColour(), parent);
    UIwidget::update(ms);
}

HotPhotoW::HotPhotoW(UIwidget* placeholder) : UIwidget(widgetdraw::placeholderRect(placeholder))
{
    appendTo(placeholder, this);
}

void HotPhotoW::update(int ms)
{
    uint32_t c = profiletint::kPhotoPlain;
    if (hoverTint && parent && parent->parent) {
        UIwidget* top = underCursor([](UIpoint p) { return uiMainRoot->hitTestTopmost(p); });
        if (top && top->isDescendantOf(parent->parent) && uiPointerReaches(top))
            c = profiletint::kPhotoLit;
    }
    // One blink lasts a second, lit in its second half.
    blinkPhase += ms * 0.001f;
    while (blinkPhase > 1.0f)
        blinkPhase -= 1.0f;
    // For the summary's photo this replaces the hover result above.
    if (this == profilePhoto)
        c = (!steady && blinkPhase > 0.5f) ? profiletint::kPhotoLit : profiletint::kPhotoPlain;
    // The type test guards the cast; a parent of another type gets no tint.
    if (parent && parent->getType() == 1)
        static_cast<UIwidgetC*>(parent)->colour = c;
    UIwidget::update(ms);
}
