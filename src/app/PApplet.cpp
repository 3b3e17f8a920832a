#include "app/PApplet.h"

#include "app/QMGame.h"

namespace {

class StandInGame final : public QMGame {
public:
    int onEvent(int) override { return 0; }
    bool init() override { return true; }
    void update(int, bool) override {}
    void draw(QMGraphics*) override {}
    void postDraw(QMGraphics*) override {}
    void stop() override {}
    void shutdown() override {}
    void idle() override { update(0, false); }
};

} // namespace

std::unique_ptr<QMGame> createProgramGame(QMApplet*)
{
    return std::make_unique<StandInGame>();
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
