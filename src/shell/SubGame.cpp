#include "shell/SubGame.h"

#include "engine/WinShell.h"
#include "render/GD3D.h"
#include "shell/ShellGlobals.h"
#include "ui/UINames.h"
#include "ui/UIModal.h"
#include "ui/UIResourceSet.h"
#include "ui/UISequence.h"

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

void SubGame::stackedTrees(std::vector<UIwidget*>& trees) const
{
    if (uiMainRoot)
        for (UIwidget* t = uiMainRoot->firstChild; t; t = t->nextSibling)
            trees.push_back(t);
}

bool SubGame::modalBoxes(std::vector<UIwidget*>& boxes) const
{
    std::vector<UIwidget*> trees;
    stackedTrees(trees);
    // A box its sequence takes away has been answered.
    return uiHeldBoxes(trees, boxes, [](const UIwidget* w) {
        for (const UISequencePlayer* p : {uiSequencePlayer, uiGameSequencePlayer})
            if (p && p->takesAway(w))
                return true;
        return false;
    });
}

ClickRoute routeClick(UIpoint at)
{
    ClickRoute route;
    std::vector<UIwidget*> boxes;
    if (ScreenState::currentScreen && ScreenState::currentScreen->modalBoxes(boxes)) {
        route.held = true;
        route.root = uiHeldBoxAt(boxes, at, route.local, route.target, route.overBox);
        return route;
    }
    for (UIwidget* root : {uiMainRoot, uiGameRoot})
        if (root)
            if (UIwidget* hit = root->clickTarget(at)) {
                route.root = root;
                route.local = at;
                route.target = hit;
                return route;
            }
    return route;
}
