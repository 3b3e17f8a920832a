// The built pack through the game's own start-up load.
#include <gtest/gtest.h>

#include "shell/LoadedAssets.h"
#include "shell/Loader.h"
#include "shell/LoaderTables.h"
#include "shell/ShellGlobals.h"
#include "support/RecordingRenderer.h"

#ifdef PELNORA_DATA_PACK

// Has no fixture, so it resets the flags and restores the pack path by hand. The checks are
// EXPECT, not ASSERT: an early return would skip the release and leave the loaded resources and
// the path to later tests.
TEST(SamplePackLoad, TheGamesLoaderLoadsEverything)
{
    RecordingRenderer renderer;
    loaderPackPath = PELNORA_DATA_PACK;
    loaderFinished.store(0);
    loaderFailed.store(0);
    runLoader();
    EXPECT_EQ(loaderFailed.load(), 0) << loaderError();
    EXPECT_EQ(loaderFinished.load(), 1) << loaderError();
    for (int i = 0; i < SampleCount; ++i)
        EXPECT_NE(LoadedAssets::samples[i], nullptr) << kSampleFiles[i];
    for (QMOggStream* m : LoadedAssets::music)
        EXPECT_NE(m, nullptr);
    releaseLoadedResources();
    loaderPackPath = "data.qmp";
}

#endif
