#pragma once
// What the widget tests on the project's own layout share: the layout (from
// the tests' support) and a board-effects double that counts hover sounds.
#include "puzzle/BoardFx.h"
#include "support/ProjectLayout.h"

struct HoverCountingFx : BoardFx {
    int hover = 0;
    void sound3d(Sfx s, float, float, float, float, float) override { hover += s == Sfx::PowerupOn; }
};
