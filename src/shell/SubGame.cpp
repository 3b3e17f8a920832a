#include "shell/SubGame.h"

#include "engine/WinShell.h"
#include "render/GD3D.h"
#include "shell/ShellGlobals.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"

SubGame::SubGame()
{
    camera.rotation = Matrix3::identity;
    camera.position = Vec3{0.0f, 0.0f, 0.0f};
    camera.scale = Vec3{1.0f, 1.0f, 1.0f};
    camera.setViewport(0, 0, gameWidth(), gameHeight());
}

void SubGame::render()
{
    GD3D::beginScene(WinShell::mainWindow(), 0, 0);
    GD3D::pushCamera(&camera);
    drawScene();
    GD3D::flushQueues();
    drawSceneOverlay();
    GD3D::endScene();
    GD3D::finishFrame();
}

bool shownOnMainRoot(const UIwidget* w)
{
    if (!w || !uiMainRoot)
        return false;
    for (; w; w = w->parent) {
        if (w == uiMainRoot)
            return true;
        if (!w->isVisible())
            return false;
    }
    return false;
}

bool addShownBox(std::vector<UIwidget*>& boxes, int tree)
{
    UIwidget* root = uiResources ? uiResources->widgetTrees.get(tree) : nullptr;
    if (!shownOnMainRoot(root))
        return false;
    boxes.push_back(root);
    return true;
}

bool SubGame::modalBoxes(std::vector<UIwidget*>& boxes) const
{
    bool held = false;
    for (int t : {uires::tree::TREE_OPTIONS, uires::tree::TREE_CREDITS, uires::tree::TREE_CONFIRM,
                  uires::tree::TREE_HELP_WINDOW, uires::tree::TREE_HELP_CLOSE})
        held = addShownBox(boxes, t) || held;
    return held;
}
