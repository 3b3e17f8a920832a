// Every button of the layout keeps its labels on its face. A button is a
// picture that changes with its state (normal, hovered, pressed, disabled)
// and the texts drawn over it; a label that runs into the face's dark rim
// reads as cut off ("Continue" showed its C and e on the rim). Each button is
// drawn as it draws in each state, once without its texts and once with only
// one of its texts, in white over black; every pixel of the text must lie on
// the face's bright fill with a little of the fill all round it.
//
// A label found off its face is drawn to build/<dir>/golden-diff/ as
// button_<label id>_<state>.png: the face's fill brown, the text white, the
// text's pixels too near the rim red.
#include "support/LayoutOnDevice.h"

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "render/PngWriter.h"
#include "render/QMFont.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetT.h"

using namespace dxtest;

namespace {

// The button's face against its rim, its shadow and the black around it:
// the fills of every state's picture are brighter, the rims and shadows
// darker. A text pixel counts from a quarter of full ink.
constexpr int kFaceLuminance = 100;
constexpr int kInk = 64;
// A text pixel keeps this much fill on every side: closer, a stroke runs
// into the rim.
constexpr int kMargin = 3;
constexpr int kAt = 8; // where the button is drawn, clear of the screen's edge

int luminance(uint32_t argb) { return (30 * red(argb) + 59 * green(argb) + 11 * blue(argb)) / 100; }

bool isText(const UIwidget* w) { return w->getType() == 3 || w->getType() == 5; }

const char16_t* textOf(const UIwidget* w)
{
    const auto* t = static_cast<const UIwidgetT*>(w);
    return t->text ? t->text : u"";
}

std::string narrow(const char16_t* s)
{
    std::string out;
    for (; *s; ++s)
        out += *s < 128 ? static_cast<char>(*s) : '?';
    return out;
}

void collect(UIwidget* w, std::vector<UIwidget*>& out, const std::function<bool(UIwidget*)>& take)
{
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling) {
        if (take(c))
            out.push_back(c);
        collect(c, out, take);
    }
}

struct Button {
    int tree;
    UIwidgetIM* widget;
};

// Every picture button of the layout, with the tree it is in.
std::vector<Button> buttonsOf(UIResourceSet& set)
{
    std::vector<Button> out;
    for (int t = 0; t < set.widgetTrees.count; ++t) {
        UIwidget* root = set.widgetTrees.get(t);
        if (!root)
            continue;
        UIwidget* next = root->nextSibling;
        root->nextSibling = nullptr; // the tree alone, not what follows it
        std::vector<UIwidget*> found;
        if (root->getType() == 9)
            found.push_back(root);
        collect(root, found, [](UIwidget* w) { return w->getType() == 9; });
        root->nextSibling = next;
        for (UIwidget* w : found)
            out.push_back(Button{t, static_cast<UIwidgetIM*>(w)});
    }
    return out;
}

class ButtonLabels : public LayoutOnDevice {
protected:
    // The button drawn alone at (kAt, kAt) over black, with what `before`
    // changes for the draw; `after` puts it back.
    std::shared_ptr<SoftSurface> drawn(UIwidgetIM* im, const std::function<void()>& before,
                                       const std::function<void()>& after)
    {
        frame(0xFF000000u);
        before();
        im->draw(g.get());
        after();
        g->endFrame();
        return backBuffer();
    }
};

TEST_F(ButtonLabels, EveryLabelLiesOnItsButtonsFaceInEveryState)
{
    ASSERT_TRUE(startWithLayout()) << "the sample UI file is built with the tests";
    const std::vector<Button> buttons = buttonsOf(*set);
    ASSERT_GE(buttons.size(), 60u) << "the layout's buttons are found";
    const char* stateNames[UIwidgetIM::StateCount] = {"normal", "hovered", "disabled", "pressed"};
    const std::filesystem::path pictures = std::filesystem::path(PELNORA_BINARY_DIR) / "golden-diff";
    int looked = 0;
    std::ostringstream past;
    for (const Button& b : buttons) {
        UIwidgetIM* im = b.widget;
        std::vector<UIwidget*> texts, others;
        collect(im, texts, [](UIwidget* w) { return isText(w) && textOf(w)[0]; });
        collect(im, others, [](UIwidget* w) { return !isText(w); });
        if (texts.empty() || others.empty())
            continue;
        // The button alone at the screen's corner, shown and enabled; each
        // label shown alone whatever the layout shows of it at first.
        UIwidget* parent = im->parent;
        UIwidget* sibling = im->nextSibling;
        const float x = im->x, y = im->y;
        const int flags = im->flags;
        UIwidgetIM::Triple states[UIwidgetIM::StateCount];
        std::copy(im->states, im->states + UIwidgetIM::StateCount, states);
        std::vector<bool> textShown;
        for (UIwidget* t : texts)
            textShown.push_back(t->isVisible());
        im->parent = nullptr;
        im->nextSibling = nullptr;
        im->x = kAt, im->y = kAt;
        im->setVisible(true);
        im->setEnabled(true);
        im->place();
        const int w = static_cast<int>(im->w) + 2, h = static_cast<int>(im->h) + 2;

        for (int s = 0; s < UIwidgetIM::StateCount; ++s) {
            // Each state's picture drawn through the normal state's road; the
            // pressed one as the flash after a click draws it.
            im->states[UIwidgetIM::Normal] =
                s == UIwidgetIM::Pressed ? UIwidgetIM::Triple{states[0].replace, states[s].replacement, states[s].rect}
                                         : states[s];
            const auto face = drawn(
                im,
                [&] {
                    for (UIwidget* t : texts)
                        t->setVisible(false);
                },
                [] {});
            std::vector<bool> fill(static_cast<size_t>(w) * h);
            for (int py = 0; py < h; ++py)
                for (int px = 0; px < w; ++px)
                    fill[py * w + px] = luminance(face->pixel(kAt + px, kAt + py)) >= kFaceLuminance;
            auto onFace = [&](int px, int py) {
                for (int dy = -kMargin; dy <= kMargin; ++dy)
                    for (int dx = -kMargin; dx <= kMargin; ++dx) {
                        const int fx = px + dx, fy = py + dy;
                        if (fx < 0 || fy < 0 || fx >= w || fy >= h || !fill[fy * w + fx])
                            return false;
                    }
                return true;
            };

            for (UIwidget* label : texts) {
                auto* text = static_cast<UIwidgetT*>(label);
                const uint32_t colour = text->colour;
                std::vector<UIwidget*> toggled;
                const auto ink = drawn(
                    im,
                    [&] {
                        for (UIwidget* o : others)
                            if (o->isVisible() && !label->isDescendantOf(o))
                                o->setVisible(false), toggled.push_back(o);
                        for (UIwidget* t : texts)
                            if (t != label && t->isVisible())
                                t->setVisible(false), toggled.push_back(t);
                        for (UIwidget* a = label; a && a != im; a = a->parent)
                            if (!a->isVisible())
                                a->setVisible(true), toggled.push_back(a);
                        text->colour = 0xFFFFFFFFu;
                    },
                    [&] {
                        text->colour = colour;
                        for (UIwidget* o : toggled)
                            o->setVisible(!o->isVisible());
                    });
                ++looked;
                int off = 0, firstX = 0, firstY = 0;
                std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
                // Text past the button's own rectangle is off its face too.
                for (int py = -kAt; py < h + kAt; ++py)
                    for (int px = -kAt; px < w + kAt; ++px) {
                        const bool inside = px >= 0 && py >= 0 && px < w && py < h;
                        const bool inked = luminance(ink->pixel(kAt + px, kAt + py)) >= kInk;
                        const bool wrong = inked && (!inside || !onFace(px, py));
                        if (wrong && off++ == 0)
                            firstX = px, firstY = py;
                        if (inside)
                            picture[py * w + px] = wrong   ? 0xFFFF0000u
                                                   : inked ? 0xFFFFFFFFu
                                                           : (fill[py * w + px] ? 0xFF806040u : 0xFF000000u);
                    }
                if (!off)
                    continue;
                past << "\n  \"" << narrow(textOf(label)) << "\" (label " << label->resourceId << ", button "
                     << im->resourceId << " of tree " << b.tree << ", " << im->w << " x " << im->h << "), "
                     << stateNames[s] << ": " << off << " pixels on or past the rim, the first at " << firstX << ","
                     << firstY;
                std::filesystem::create_directories(pictures);
                writePng((pictures / ("button_" + std::to_string(label->resourceId) + "_" + stateNames[s] + ".png"))
                             .string(),
                         w, h, picture.data(), w, PngPixelOrder::ARGB, false);
            }
        }
        std::copy(states, states + UIwidgetIM::StateCount, im->states);
        for (size_t i = 0; i < texts.size(); ++i)
            texts[i]->setVisible(textShown[i]);
        im->flags = flags;
        im->x = x, im->y = y;
        im->parent = parent;
        im->nextSibling = sibling;
    }
    EXPECT_GE(looked, 300) << "every state of every labelled button is looked at";
    EXPECT_TRUE(past.str().empty()) << "labels that run into their button's rim:" << past.str();
}

} // namespace
