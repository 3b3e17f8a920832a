#pragma once
// The program's application: owns its game and runs it at 60 steps a second
// (a period of 16 ms).
#include <memory>

#include "app/QMApplet.h"

class QMGame;

class PApplet : public QMApplet {
public:
    static constexpr int StepsPerSecond = 60;

    // Without a game, the program's own game is made.
    explicit PApplet(QMGraphics* graphics, std::unique_ptr<QMGame> game = nullptr);
    // Shuts the game down (only when its init ever ran: a game that never
    // started has no loader to wait for) and deletes it.
    ~PApplet() override;

private:
    std::unique_ptr<QMGame> ownedGame_;
};

QMApplet* createApplet(QMGraphics* graphics);

// The program's game: the game shell's Game on the applet.
std::unique_ptr<QMGame> createProgramGame(QMApplet* applet);
