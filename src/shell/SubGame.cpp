#include "shell/SubGame.h"

#include "engine/WinShell.h"
#include "render/GD3D.h"
#include "shell/ShellGlobals.h"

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
