#pragma once
// A lesson as a table of its steps: entry i is what one game step does while
// the lesson stands at step i (LevelState::tutorialStep), each entry a member
// function of the game that moves the lesson on when its condition is met. A
// null entry, or a step past the table, waits for the lesson's own pages and
// buttons to move it on. The stall's and the tiki game's lessons run on it.
#include <cstddef>

#include "puzzle/PuzzleGlobals.h"

template <class Game>
using LessonStep = void (Game::*)();

template <class Game, std::size_t N>
void runLessonStep(Game& game, const LessonStep<Game> (&steps)[N])
{
    const int step = LevelState::tutorialStep;
    if (step >= 0 && static_cast<std::size_t>(step) < N && steps[step])
        (game.*steps[step])();
}
