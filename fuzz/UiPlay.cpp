/*
 * Loads one byte buffer as a UI file and drives the widgets and sequences it holds for a fixed
 * number of steps. The ui globals are set up first; the resource set, the context and the sequence
 * player then live in an inner block, and the globals are cleared after that block has ended. In a
 * step the input is aimed at one clickable widget, then the sequences advance, the root updates, a
 * click is sent, one event list runs and the root draws.
 */
#include "UiPlay.h"

#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "engine/QMByteBuffer.h"
#include "engine/QMInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"
#include "ui/UIevent.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetEdit.h"
#include "ui/UIwidgetI.h"
#include "ui/UIutil.h"
#include "render/QMFont.h"

namespace fuzz {
namespace {

// Twelve steps take the sequence player through 12 x 250 = 3000 ms, but the widgets through only
// 12 x 16 = 192 ms.
constexpr int kSteps = 12;
constexpr int kStepMs = 16;
// Sequences count tenths of a second; the player takes bigger strides than
// the game so that a few steps pass through the keys of typical sequences.
constexpr int kSequenceStrideMs = 250;

class QuietListener : public UIeventListener {
public:
    // The answer follows the id's low bit, so callers meet both results: id 4 gives 0, id 7 gives
    // 1.
    int onEvent(int id) override { return id & 1; }
};

// Depth first, a parent before its children. A clickId of 0 counts as clickable; only negative
// ones are left out.
void collectClickable(UIwidget* w, std::vector<UIwidget*>& out)
{
    if (w->clickId >= 0)
        out.push_back(w);
    for (UIwidget* c = w->firstChild; c; c = c->nextSibling)
        collectClickable(c, out);
}

// Unlinks what is left under the root without deleting it: the trees belong
// to the resource set.
void releaseRoot(UIwidget* root)
{
    UIwidget* c = root->firstChild;
    while (c) {
        // Read before the links are cut, or the walk would end at the first child.
        UIwidget* next = c->nextSibling;
        c->parent = nullptr;
        c->nextSibling = nullptr;
        c = next;
    }
    root->firstChild = nullptr;
    delete root;
}

} // namespace

void loadAndPlayUi(const uint8_t* data, size_t size)
{
    setUp();
    // The buffer's length is an int32_t, so a larger size would not survive the cast below.
    if (size > static_cast<size_t>(INT32_MAX))
        return;
    RecordingRenderer& gfx = renderer();
    uiMainRoot = new UIwidget(UIrect{0, 0, 800, 600});
    uiMainRoot->clipRect = new UIrect{0, 0, 800, 600};
    uiGlobalAlpha = 256;
    uiPointerOverClickable = false;
    uiCapturedWidget = nullptr;
    uiFocusedEdit = nullptr;
    uiImageSubstitution = UIimageSubstitution{};
    QMInput input;
    uiInput = &input;

    {
        // Declared ahead of the context and the player, which hold pointers to it: locals are
        // destroyed in reverse order, so the set goes last.
        auto set = std::make_unique<UIResourceSet>();
        std::vector<uint8_t> copy(data, data + size);
        QMByteBuffer in(copy.empty() ? nullptr : copy.data(), 0, static_cast<int32_t>(size));
        set->load(in);

        QuietListener listener;
        UIcontext context;
        context.listener = &listener;
        context.resources = set.get();
        UISequencePlayer player(&context);
        context.sequencePlayer = &player;

        for (int i = 0; i < set->widgetTrees.count; ++i)
            if (UIwidget* tree = set->widgetTrees.get(i); tree && !tree->parent)
                uiMainRoot->addChild(tree);
        for (int i = 0; i < set->sequences.count; ++i)
            player.startNow(set->sequences.get(i));

        for (int step = 0; step < kSteps; ++step) {
            // Gathered anew in each step, since the updates and events of the step before may have
            // changed the trees.
            std::vector<UIwidget*> clickable;
            collectClickable(uiMainRoot, clickable);
            int x = 400, y = 300;
            if (!clickable.empty()) {
                // The steps rotate through the list: with 5 widgets, step 7 picks index 2.
                const UIwidget* target = clickable[static_cast<size_t>(step) % clickable.size()];
                x = uiTrunc(target->absX + target->w * 0.5f);
                y = uiTrunc(target->absY + target->h * 0.5f);
            }
            input.cursorX = x;
            input.cursorY = y;
            input.pressed = step & 1 ? 1 : 0;
            input.released = step & 1 ? 0 : 1;
            uiPointerOverClickable = false;

            player.advance(kSequenceStrideMs);
            uiMainRoot->update(kStepMs);
            uiMainRoot->click(UIpoint{x, y}, context);
            // The check also keeps the modulo from dividing by zero.
            if (set->eventLists.count > 0)
                context.runEventList(step % set->eventLists.count);
            gfx.clearCalls();
            uiMainRoot->draw(&gfx);
        }
        player.stopAll();
        gfx.clearCalls();
    }
    // The set's widgets have left the root with the set.
    releaseRoot(uiMainRoot);
    uiMainRoot = nullptr;
    // It points at a local of this function and must not outlive the call.
    uiInput = nullptr;
    uiCapturedWidget = nullptr;
    uiFocusedEdit = nullptr;
}

} // namespace fuzz
