#pragma once
// The campaign: three sets of 20 levels, built into every player profile.
#include "state/PelnoraProfile.h"

// Fills the 20 slots of the set (by its kind) with their levels and tuning.
void buildCampaignSet(LevelSetProgress& set);
