/*
 * Joins the game shell to the frame loop: an adapter passes the loop's calls on to the Game it
 * holds and gives that Game the applet's size and clear settings. The applet takes over a game
 * passed to it or makes this adapter, then hands it to the base class with its step rate.
 * Ownership stays in PApplet while the base keeps a raw pointer, so the order of destruction
 * matters.
 */
#include "app/PApplet.h"

#include "app/QMGame.h"
#include "shell/Game.h"
#include "puzzle/PuzzleGlobals.h"
#include "shell/ShellGlobals.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

// The game shell as the frame loop sees it; the applet is the surface the
// game draws on.
class ShellGame final : public QMGame, public GameHost {
public:
    // The Game gets its host while the host is still being built; applet_ is declared before
    // game_, so it is already set if the Game asks for the size.
    explicit ShellGame(QMApplet* applet) : applet_(applet), game_(this) {}

    int width() const override { return applet_ ? applet_->width : 800; }
    int height() const override { return applet_ ? applet_->height : 600; }
    void setClearFlags(int flags) override
    {
        if (applet_)
            applet_->clearFlags = flags;
    }
    void setClearColour(Colour colour) override
    {
        if (applet_)
            applet_->clearColour = colour;
    }

    int onEvent(int id) override { return game_.onEvent(id); }
    bool init() override { return game_.init(); }
    void update(int ms, bool firstStepOfFrame) override { game_.update(ms, firstStepOfFrame); }
    void draw(QMGraphics* graphics) override { game_.draw(graphics); }
    void preDraw(QMGraphics* graphics) override { game_.preDraw(graphics); }
    void renderScene() override { game_.renderScene(); }
    void postDraw(QMGraphics*) override {}
    void stop() override { game_.stop(); }
    void shutdown() override { game_.shutdown(); }
    void idle() override { game_.idle(); }
    const char* screenName() const override
    {
        // The order must match the indices of ScreenState::subGames, since one index serves both.
        // The null check below keeps an unset current screen from matching an empty slot.
        static constexpr const char* names[ScreenCount] = {"front", "map", "profile", "level", "volcano"};
        for (int i = 0; i < ScreenCount; ++i)
            if (ScreenState::currentScreen && ScreenState::currentScreen == ScreenState::subGames[i])
                return names[i];
        return "loading";
    }
    const char* levelGameName() const override
    {
        // A level that is still set while another screen shows gives null, not its name.
        if (!ScreenState::currentScreen || ScreenState::currentScreen != ScreenState::subGames[ScreenLevel] ||
            !LevelState::level)
            return nullptr;
        switch (LevelState::level->kind) {
        case GameKind::kRocket: return "rockets";
        case GameKind::kFruit:
        case GameKind::kFruitAlternate: return "stall";
        case GameKind::kTiki: return "tiki";
        case GameKind::kSnap: return "pairs";
        case GameKind::kBash: return "popping";
        case GameKind::kFuse: return "fuses";
        default: return "other";
        }
    }

private:
    QMApplet* applet_;
    Game game_;
};

} // namespace

std::unique_ptr<QMGame> createProgramGame(QMApplet* applet) { return std::make_unique<ShellGame>(applet); }

PApplet::PApplet(QMGraphics* graphics, std::unique_ptr<QMGame> game) : QMApplet(graphics)
{
    // The base class is already built here, so the adapter can read the applet's width and height.
    ownedGame_ = game ? std::move(game) : createProgramGame(this);
    setGame(ownedGame_.get(), StepsPerSecond);
}

PApplet::~PApplet()
{
    // The game is shut down first, then the base's pointer is cleared, then the game is deleted;
    // the base destructor runs after this body and so finds no dangling pointer.
    if (ownedGame_ && gameInitStarted())
        ownedGame_->shutdown();
    game = nullptr;
    ownedGame_.reset();
}

// The caller owns the applet returned.
QMApplet* createApplet(QMGraphics* graphics) { return new PApplet(graphics); }
