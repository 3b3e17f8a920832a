#pragma once
// The project's layout as the program's resources and a root of the test's
// own as its main root, for the length of a test: install() in SetUp (with
// the renderer the pictures are made for current), uninstall() in TearDown.
// The trees a test puts on the root belong to the layout: uninstall() takes
// them off it again before the root goes.
#include "support/ProjectLayout.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

class LayoutOnRoot {
public:
    LayoutOnRoot() = default;
    LayoutOnRoot(const LayoutOnRoot&) = delete;
    LayoutOnRoot& operator=(const LayoutOnRoot&) = delete;
    ~LayoutOnRoot() { uninstall(); }

    // False, with nothing installed, when the layout is not built or does
    // not load.
    bool install()
    {
        if (!loadProjectUi(set))
            return false;
        previous = uiResources;
        uiResources = &set;
        previousRoot = uiMainRoot;
        uiMainRoot = &root;
        installed = true;
        return true;
    }
    void uninstall()
    {
        if (!installed)
            return;
        while (root.firstChild)
            root.removeChild(root.firstChild);
        uiMainRoot = previousRoot;
        uiResources = previous;
        installed = false;
    }

    UIResourceSet set;
    UIwidget root{UIrect{0, 0, 800, 600}};

private:
    UIResourceSet* previous = nullptr;
    UIwidget* previousRoot = nullptr;
    bool installed = false;
};
