#pragma once
// What all the game's own widgets share: construction on a layout placeholder,
// checked casts to the engine's widget kinds, the centred hit box, the hover
// sound, and the small helpers the installer calls.
#include <cstdint>

#include "render/UIrect.h"

class QMGraphics;
class QMSprite;
class UIwidget;
class UIwidgetS;
class UIwidgetT;
class UIwidgetI;
class UIwidgetIM;
class UIwidgetEdit;

// What the games register with a shared widget, by a key of theirs (a board
// mode, a placeholder): at most N entries, in registration order; setting a
// key again replaces its value; clear() is the layer's reset.
template <class T, int N>
class KeyedTable {
public:
    bool set(int key, const T& value)
    {
        int i = indexOf(key);
        if (i < 0) {
            if (count_ >= N)
                return false;
            i = count_++;
            keys_[i] = key;
        }
        values_[i] = value;
        return true;
    }
    // The key's value, or null when none was set.
    const T* find(int key) const
    {
        const int i = indexOf(key);
        return i < 0 ? nullptr : &values_[i];
    }
    // The entries in registration order.
    int size() const { return count_; }
    const T& at(int i) const { return values_[i]; }
    void clear()
    {
        for (int i = 0; i < N; ++i) {
            keys_[i] = 0;
            values_[i] = T{};
        }
        count_ = 0;
    }

private:
    int indexOf(int key) const
    {
        for (int i = 0; i < count_; ++i)
            if (keys_[i] == key)
                return i;
        return -1;
    }
    int keys_[N] = {};
    T values_[N] = {};
    int count_ = 0;
};

// Type ids of the game's widget classes (UIwidget::getType).
namespace widgettype {
constexpr int ScoreW = 0x1004;
constexpr int PupW = 0x1006;
constexpr int ButtonW = 0x1008;
} // namespace widgettype

// The widget as the engine kind when it is one, else null: a placeholder of
// the wrong kind is never written through the wrong type.
UIwidgetS* asScaling(UIwidget* w);
UIwidgetT* asText(UIwidget* w);
UIwidgetI* asImage(UIwidget* w);
UIwidgetIM* asImageMap(UIwidget* w);

// How a game widget joins its placeholder.
void appendTo(UIwidget* placeholder, UIwidget* widget);
void adoptChildren(UIwidget* placeholder, UIwidget* widget);

// The point lies strictly inside a box of the construction size centred on the
// widget's current centre.
bool hitBoxContains(const UIwidget* w, float x, float y);
UIwidget* findFirstTextWidget(UIwidget* w);
UIwidget* findFirstTextWidgetParent(UIwidget* w);
void scaleRectAboutCentre(UIwidget* w, float f);
void scaleFirstTwoChildren(UIwidget* w, float f);
// Gives the widget a clip rectangle of its own size, in place of any it had.
void clipToOwnSize(UIwidget* w);
uint32_t colourFromFloats(float r, float g, float b);
void tintImageWidgets(uint32_t colour, UIwidget* w);
// The key callback of the profile-name entry: one of two key sounds.
void keyPressSound(UIwidgetEdit* edit);

// The hover sound: plays once when hovering begins; keeps the flag.
void hoverSound(bool& hovering, bool hoveredNow);

// The cursor of the frame's input, in game coordinates.
bool cursorPosition(float& x, float& y);

// The small drawing helpers the indicator widgets share: a placeholder's own
// rectangle, milliseconds as seconds, the loaded layout's pictures and
// rectangles by id, white at an alpha, and a layout rectangle of a sheet
// drawn into a box.
namespace widgetdraw {
UIrect placeholderRect(const UIwidget* p);
inline float seconds(int ms) { return static_cast<float>(ms) * 0.001f; }
QMSprite* image(int i);
const UIrect* rect(int i);
uint32_t white(float a);
void drawRect(QMGraphics* g, QMSprite* s, const UIrect* r, uint32_t colour, float x0, float y0, float x1, float y1);
} // namespace widgetdraw
