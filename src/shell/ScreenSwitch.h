#pragma once
// Switching between the five screens, at once or behind a one-second fade
// out and in, and the screen fade itself.
#include "shell/ShellGlobals.h"

class QMGraphics;
class ShapeSet;

// Asks for screen `which` (ScreenIndex). Immediate: left and entered now.
// Otherwise the current screen fades out first and the switch completes
// when the fade has ended (at the next step when no screen is current).
void switchSubGame(int which, void* param, bool immediate);
int requestedSubGame();
// The table index of the screen current before the latest switch, or -1.
int previousSubGame();
// Stops every sequence of both players and empties both UI roots.
void clearUI();

void startFade(ShapeSet* shape, int direction);
void updateFade(int ms);
bool fadeFinished();
int fadeDirection();
void drawFade(QMGraphics* g);
// How much of the picture shows through the running fade: 0 covered, 1 clear.
// A shaped fade draws its shape at the square of it.
float fadeOpening();

// The per-step check after the fade advanced: a finished fade with a pending
// screen switches; a finished fade-out with nothing pending, once a previous
// screen exists, asks to quit. Answers true when the game is to quit.
bool updateScreenSwitch(int ms);

// Forgets a quit asked for by an earlier switch (program start, tests).
void resetScreenSwitch();
