/*
 * Returns the widget layer's shared variables to their starting values, some by direct assignment
 * and some through the forget functions of the parts that keep their own state. The pointers
 * assigned here are only set to null; what they pointed at is not deleted by these assignments.
 */
#include "widgets/WidgetSlots.h"

#include "widgets/GameIndicators.h"
#include "widgets/HelpW.h"
#include "widgets/Installer.h"
#include "widgets/LevelButtonW.h"
#include "widgets/MapLogoW.h"
#include "widgets/MapPanels.h"
#include "widgets/OptionsWidgets.h"
#include "widgets/ProfileWidgets.h"
#include "widgets/StatsPanels.h"
#include "widgets/VolcanoDoorW.h"

namespace {
// Taking the array by reference lets N be deduced, so the 3 stars, 8 signs and 16 doors are each
// cleared to their full length.
template <class T, std::size_t N>
void clearSlots(T* (&slots)[N])
{
    for (T*& s : slots)
        s = nullptr;
}
} // namespace

void resetWidgetState()
{
    forgetGameWidgets();
    forgetGameWidgetRegistrations();
    mapPulseButton = levelScreenButton = profilePulseButton = nullptr;
    profileNameEdit = nullptr;
    mapLogo = nullptr;
    MapLogoW::forgetLooks();
    clearSlots(volcanoDoors);
    VolcanoDoorW::forgetSigns();
    helpWindow = nullptr;
    HelpW::forgetTopics();
    clearSlots(resultStars);
    tutorialInfo = nullptr;
    tutorialArrow = nullptr;
    clearSlots(signButtons);
    // The starting value is true, so a reset in the middle of the silhouette pass does not leave
    // the signs drawing silhouettes.
    pivotSignDepthPass = true;
    leafGroupA.clear();
    leafGroupB.clear();
    popupShown = 0;
    // Refills with -1 and not 0, because -1 marks a challenge not played.
    resetLastResults();

    sfxVolumeSlider = ambientVolumeSlider = streamVolumeSlider = nullptr;
    creditsScroller = nullptr;
    profilePhoto = nullptr;
    indicatorHooks = IndicatorHooks{};
    TimeMeterW::forgetGoesOn();
    forgetStatsPanels();
    forgetResultsPanels();
    resultsHooks = ResultsHooks{};

    LevelButtonW::forgetLooks();
    MapShared::currentButton = nullptr;
    MapShared::foregroundPass = 0;
    MapShared::phase = 0;
    MapShared::shake = nullptr;
    MapShared::setPendingInfo = nullptr;
    clearSlots(MapShared::buttons);
    MapPanels::info = nullptr;
    MapPanels::badge = nullptr;
    MapPanels::player = nullptr;
    BadgeW::shakeScreen = nullptr;
}
