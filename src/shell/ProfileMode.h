#pragma once
// The profile screen: the list of player profiles five rows at a time, the
// summary of the current one, selecting, deleting, and creating a profile
// from a typed name and one of the characters. From here the player goes on
// to the title screen.
#include <string>

#include "shell/SubGame.h"

class UIwidget;
class UIwidgetEdit;

namespace profilerules {
constexpr int kRows = 5;
constexpr int kHiddenCharacter = 7;
constexpr int kHiddenMoney = 500000;
// The letters the name box accepts.
extern const char kNameLetters[];
// The name less its leading and trailing spaces.
std::u16string trimmed(const char16_t* text);
// A new profile may be made from the trimmed name with this character.
bool acceptable(const std::u16string& name, int character);
// The text is the hidden name, in any letter case.
bool isHiddenName(const char16_t* text);
// The first listed row for `top` with `count` profiles: at most count - 5, at least 0.
int clampListTop(int top, int count);
} // namespace profilerules

class ProfileMode : public SubGame {
public:
    ProfileMode();
    int onEvent(int id) override;
    void enter(void* param) override;
    void leave(int) override {}
    void update(int ms) override;
    void preDraw(QMGraphics*) override {}
    void drawScene() override {}
    void drawSceneOverlay() override {}
    void draw(QMGraphics* g) override;
    ShapeSet* fadeOutShape() override;
    ShapeSet* fadeInShape() override;

    void shake(float strength, float duration);
    void refreshProfileList();
    // The summary picture and its half-size copy on the front screen show
    // character c (-1: the picture for no character). Needs no screen: the
    // game's load calls it for the current profile before the screens exist.
    static void showCharacterPicture(int c);
    void showProfileSummary();
    // The name box's submit: the hidden name chooses the hidden character,
    // any other acceptable name creates the profile through the layout.
    void onProfileNameChanged(UIwidgetEdit* box);
    // Makes the typed profile current; nothing unless the typed name is
    // still acceptable, so no profile is overwritten and none goes missing.
    bool createProfile();

    // The name box of the layout: the edit over the name placeholder.
    UIwidgetEdit* nameBox();

    bool creating = false;
    int selectedCharacter = -1;
    int listTop = 0;
    float photoFlight = -1.0f;
    bool leaveRequested = false;
    bool justCreated = false;
    // The stored name of the profile the delete question names, from the
    // moment it is asked until it is answered; empty when none is asked.
    std::u16string deleteAsked;
    bool listBusy = false;
    bool panelClosing = false;
    float shakeTime = 0;
    float shakeStrength = 0;
    // This step's shake offset, drawn by the next frame.
    float shakeX = 0, shakeY = 0;
    std::u16string typedName;

private:
    // The screen's step, then what the buttons and panels show for the
    // frame: the busy buttons hidden, the profile panels gone without a
    // profile, the name box at its size.
    void updateScreen(int ms);
    void settleWidgets();
    void goOn();
    void setLeaveText(int stringIndex);
    bool sequenceRunning(int index) const;
    void startSequence(int index);
    void runEventList(int index);
    UIwidgetEdit* edit_ = nullptr;
};
