#include "app/PApplet.h"

#include "app/QMGame.h"
#include "audio/QMMidi.h"
#include "audio/QMSound.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"

namespace {

// Sampled-sound category levels and the MIDI level from the stored settings.
void applyStoredVolumes()
{
    QMMidi::setVolume(Settings::volumeLevel(Settings::musVolume));
    QMSound::setCategoryVolume(kSoundSfx, Settings::volumeLevel(Settings::sfxVolume));
    QMSound::setCategoryVolume(kSoundStream, Settings::volumeLevel(Settings::streamVolume));
    QMSound::setCategoryVolume(kSoundAmbient, Settings::volumeLevel(Settings::ambVolume));
}

// The game until the shell exists. It asks for the clear that every screen
// sets on entering, so a presented frame is visibly ours, and it runs the
// sound output the way the game does once loaded: open both devices (or run
// silent), take the stored volumes, silence everything while the window is
// inactive and fade back in, mix on every step, and close at the end.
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
        QMSound::init();
        QMMidi::open();
        if (WinShell::isMuted())
            QMSound::setMuted(true);
        applyStoredVolumes();
        QMMidi::setFadeNow(0.0f);
        QMMidi::setFadeTarget(1.0f);
        for (int c : {kSoundSfx, kSoundStream, kSoundAmbient})
            QMSound::setCategoryFadeNow(c, 1.0f);
        QMSound::update(0.0f);
        QMMidi::update(0.0f);
        soundStarted_ = true;
        return true;
    }
    void update(int ms, bool) override
    {
        if (!soundStarted_)
            return;
        if (!WinShell::isActive()) {
            if (!paused_)
                QMMidi::pause();
            for (int c : {kSoundSfx, kSoundAmbient, kSoundStream}) {
                QMSound::setCategoryVolume(c, 0.0f);
                QMSound::setCategoryFadeNow(c, 0.0f);
            }
            paused_ = true;
        } else {
            if (paused_)
                QMMidi::resume();
            applyStoredVolumes();
            for (int c : {kSoundSfx, kSoundAmbient, kSoundStream})
                QMSound::setCategoryFadeTarget(c, 1.0f);
            paused_ = false;
        }
        float dt = static_cast<float>(ms) / 1000.0f;
        QMSound::update(dt);
        QMMidi::update(dt);
    }
    void draw(QMGraphics*) override {}
    void postDraw(QMGraphics*) override {}
    void stop() override
    {
        if (!soundStarted_)
            return;
        QMSound::shutdown();
        QMMidi::close();
        soundStarted_ = false;
    }
    void shutdown() override { stop(); }
    void idle() override {}

private:
    QMApplet* applet_;
    bool soundStarted_ = false;
    bool paused_ = false;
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
