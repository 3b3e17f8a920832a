#include "app/PApplet.h"

#include "app/QMGame.h"

namespace {

// The game until the shell exists: it only asks for the clear that every
// screen sets on entering, so a presented frame is visibly ours.
class StandInGame final : public QMGame {
public:
    explicit StandInGame(QMApplet* applet) : applet_(applet) {}
    int onEvent(int) override { return 0; }
    bool init() override
    {
        if (applet_) {
            applet_->clearColour = 0xFF8080FFu;
            applet_->clearFlags = ClearColour | ClearDepth;
        }
        return true;
    }
    void update(int, bool) override {}
    void draw(QMGraphics*) override {}
    void postDraw(QMGraphics*) override {}
    void stop() override {}
    void shutdown() override {}
    void idle() override { update(0, false); }

private:
    QMApplet* applet_;
};

} // namespace

std::unique_ptr<QMGame> createProgramGame(QMApplet* applet)
{
    return std::make_unique<StandInGame>(applet);
}

PApplet::PApplet(QMGraphics* graphics, std::unique_ptr<QMGame> game) : QMApplet(graphics)
{
    ownedGame_ = game ? std::move(game) : createProgramGame(this);
    setGame(ownedGame_.get(), StepsPerSecond);
}

PApplet::~PApplet()
{
    if (ownedGame_ && gameInitStarted())
        ownedGame_->shutdown();
    game = nullptr;
    ownedGame_.reset();
}

QMApplet* createApplet(QMGraphics* graphics)
{
    return new PApplet(graphics);
}
