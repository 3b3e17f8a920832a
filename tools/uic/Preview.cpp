#include "Preview.h"

#include <cstdio>

#include "engine/QMByteBuffer.h"
#include "engine/WinShell.h"
#include "platform/d3d/SoftDevice.h"
#include "render/PngWriter.h"
#include "render/QMGraphicsDX.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace uic {

namespace {

// Frames are read back, never shown.
struct NoPresenter : SoftPresenter {
    bool present(const SoftFrame&, SoftWindowHandle) override { return true; }
};

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// A dark slate, so that light and dark pictures both show their edges.
constexpr Colour kBackdrop = 0xFF23303Cu;

} // namespace

struct Previewer::Impl {
    std::unique_ptr<QMGraphicsDX> g;
    std::vector<uint8_t> bytes;
    UIResourceSet set; // after g: destroyed first
    bool ready = false;
};

Previewer::Previewer() : impl_(new Impl) {}

Previewer::~Previewer()
{
    // The pictures go before the device that holds their textures.
    delete impl_;
    softSeams().clear();
}

bool Previewer::open(const std::vector<uint8_t>& uiFile, std::string& error)
{
    // The software device at the game size, with one fixed display mode, so
    // the picture does not depend on the machine's screen.
    softSeams().clear();
    softSeams().overrideModes = true;
    softSeams().desktopMode = SoftDisplayMode{kWidth, kHeight, 60, SoftFormat::X8R8G8B8};
    softSeams().modes = {softSeams().desktopMode};
    softSeams().presenter = std::make_shared<NoPresenter>();
    WinShell::state().fullScreen = false;
    WinShell::state().colourDepth = 32;
    impl_->g = std::make_unique<QMGraphicsDX>(kWidth, kHeight);
    if (!impl_->g->initApi() || !impl_->g->createDevice()) {
        error = "the software device did not start";
        return false;
    }
    impl_->bytes = uiFile;
    QMByteBuffer in(impl_->bytes.data(), 0, static_cast<int32_t>(impl_->bytes.size()));
    if (!impl_->set.load(in)) {
        error = "the UI file does not load";
        return false;
    }
    impl_->ready = true;
    return true;
}

int Previewer::treeCount() const { return impl_->set.widgetTrees.count; }

bool Previewer::render(int tree, const std::string& pngPath, std::string& error)
{
    return render(std::vector<int>{tree}, pngPath, error);
}

bool Previewer::render(const std::vector<int>& trees, const std::string& pngPath, std::string& error)
{
    if (!impl_->ready) {
        error = "no UI file";
        return false;
    }
    struct Shown {
        UIwidget* widget;
        UIwidget* parent;
        bool visible;
    };
    std::vector<Shown> shown;
    for (int tree : trees) {
        UIwidget* t = tree >= 0 && tree < impl_->set.widgetTrees.count ? impl_->set.widgetTrees.get(tree) : nullptr;
        if (!t) {
            error = "no tree " + std::to_string(tree);
            return false;
        }
        shown.push_back(Shown{t, t->parent, t->isVisible()});
    }
    QMGraphicsDX& g = *impl_->g;
    g.endFrame();
    g.beginFrame(nullptr, kBackdrop, 3);
    g.clearFrame(nullptr, kBackdrop, 3);
    g.resetView();
    g.reset(kWidth, kHeight);
    g.resetView();

    // The trees are shown under a screen-sized root the way a screen shows
    // them, visible even when the file keeps them hidden until the game does.
    UIwidget root(UIrect{0, 0, kWidth, kHeight});
    UIwidget* savedRoot = uiMainRoot;
    uiMainRoot = &root;
    for (const Shown& s : shown) {
        if (s.parent)
            s.parent->removeChild(s.widget);
        s.widget->setVisible(true);
        root.addChild(s.widget);
    }
    root.update(0);
    root.draw(&g);
    for (const Shown& s : shown) {
        root.removeChild(s.widget);
        s.widget->setVisible(s.visible);
        if (s.parent)
            s.parent->addChild(s.widget);
    }
    uiMainRoot = savedRoot;
    g.endFrame();

    std::shared_ptr<SoftSurface> back;
    QMGraphicsDX::device()->getBackBuffer(0, back);
    if (!back) {
        error = "no back buffer";
        return false;
    }
    return writeSurfacePng(pngPath, *back, &error);
}

} // namespace uic
