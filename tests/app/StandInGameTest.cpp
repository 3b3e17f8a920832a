// The program's game before the shell exists: it must run the sound output
// as the game does, opening the device where there is one and running silent
// where there is none.
#include <gtest/gtest.h>

#include "app/PApplet.h"
#include "app/QMGame.h"
#include "audio/QMSound.h"
#include "platform/audio/FakeWaveOut.h"

namespace {

struct DeviceCase {
    const char* name;
    int devices;
    bool failOpen;
    bool opens;
};

class StandInGameSound : public ::testing::TestWithParam<DeviceCase> {
protected:
    void TearDown() override { QMSound::useDevice(nullptr); }
};

TEST_P(StandInGameSound, OpensTheOutputWhereThereIsOneAndRunsSilentOtherwise)
{
    const DeviceCase& c = GetParam();
    FakeWaveOut device;
    device.devices = c.devices;
    device.failOpen = c.failOpen;
    QMSound::useDevice(&device);

    std::unique_ptr<QMGame> game = createProgramGame(nullptr);
    ASSERT_TRUE(game->init()) << "a missing sound device never stops the game";
    EXPECT_EQ(QMSound::isOpen(), c.opens);
    for (int i = 0; i < 10; ++i)
        game->update(16, i == 0);
    game->stop();
    EXPECT_FALSE(QMSound::isOpen());
    game->shutdown(); // after stop: nothing left to close, and no crash
    EXPECT_FALSE(QMSound::isOpen());
}

INSTANTIATE_TEST_SUITE_P(Devices, StandInGameSound,
                         ::testing::Values(DeviceCase{"present", 1, false, true},
                                           DeviceCase{"absent", 0, false, false},
                                           DeviceCase{"refusing", 1, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
