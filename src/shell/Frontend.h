#pragma once
// The title screen: a beach whose hour runs on its own, 24 hours in 300
// seconds, with sky, sun or moon, clouds, critters and sign-post shadows that
// follow the hour, and the sign posts that lead to the maps, the volcano, the
// profiles, the options, help, credits and quitting.
#include <cstdint>

#include "shell/SubGame.h"
#include "shell/ShellGlobals.h"

namespace frontclock {
constexpr float kDayMinutes = 300.0f; // seconds of running clock per day
// How much of the night shows: 1 from 18:00 to 07:59, rising 17 to 18, falling 8 to 9.
float nightFactor(float hour);
// How much of the day shows: 1 from 10:00 to 15:00, ramps from 9 and to 16.
float dayFactor(float hour);
// The sky's colour keys count their hours from noon, like the night factor
// and the shadows: key 0 is the bright midday sky and key 12 the midnight
// one. The key hour for a clock hour.
int skyKeyHour(float hour);
// Advances the hour by dt seconds of running clock, wrapped into [0, 24).
// Says whether the whole hour went from 21 to 22 (the moon rises) or from 9
// to 10 (the sun rises) in this step.
float advance(float hour, float dt, bool& moonRises, bool& sunRises);

// How the sign posts' shadows fall at the hour: skew, squash, strength and
// the alpha-test reference.
struct Shadow {
    float skew;
    float squash;
    float strength;
    int alphaRef;
};
Shadow shadowAt(float hour);
// A shadow quad's alpha after the four corner passes at the strength.
int shadowAlpha(int alpha, float strength);
} // namespace frontclock

// The scene's hour and the clock's state, kept across visits.
struct FrontState {
    static inline float hour = 23.0f;
    static inline float savedHour = 23.0f;
    static inline bool clockRunning = true;
    static inline float shadowBaseline = 800.0f;
};

class Frontend : public SubGame {
public:
    Frontend();
    int onEvent(int id) override;
    void enter(void* param) override;
    void leave(int) override {}
    // A slider held when the window loses focus lets go of the mouse.
    void onPause() override;
    void update(int ms) override;
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;

    // The hour into [0, 24), the sun or moon path that belongs to it, and
    // flutterers sent away outside their day hours.
    static void setSkyForHour(float hour);
    // Critter boxes for the open scene (1) or a menu page (0).
    static void configureScenery(int mode);

private:
    void shatter();
    void drawSky(QMGraphics* g);
    void drawShadowedPosts(QMGraphics* g);
    void placeCrossers();
    void resetFourCrossers();
    bool closing_ = false;
    bool snapshotting_ = false;
};
