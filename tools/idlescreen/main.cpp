// A static screen: the game's shell, window, renderer choice and frame loop
// as the game runs them, with a game that only clears the screen to one
// colour. tools/idle-cost.sh measures what such a frame costs. It takes the
// game's renderer switches (-opengl, -dx) and runs until it is closed.
#include <memory>

#include "app/PApplet.h"
#include "app/QMGame.h"
#include "app/WinShellMain.h"

namespace {

class StaticScreen final : public QMGame {
public:
    int onEvent(int) override { return 0; }
    bool init() override { return true; }
    void update(int, bool) override {}
    void draw(QMGraphics*) override {}
    void postDraw(QMGraphics*) override {}
    void stop() override {}
    void shutdown() override {}
    void idle() override {}
};

} // namespace

int main(int argc, char** argv)
{
    ShellServices services;
    services.createApplet = [](QMGraphics* graphics) -> QMApplet* {
        auto* applet = new PApplet(graphics, std::make_unique<StaticScreen>());
        applet->clearColour = 0xFF8080FFu;
        return applet;
    };
    return runApplication(joinCommandLine(argc, argv), services);
}
