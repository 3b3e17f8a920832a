/*
 * Checks the MIDI player against a fake output device that logs the calls made to it and hands
 * buffers back when a test says so or when it is stopped. The player's state outlives a single
 * test, so the fixture resets volume, fade and mute and opens and closes the device around each of
 * its tests. A typical test plays a song, returns buffers, runs update() and then compares the
 * log, the number of buffers still out and the current song. The first test runs without the
 * fixture and its fake.
 */
#include "audio/QMMidi.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/audio/FakeMidiOut.h"

namespace {

const uint8_t kEvents[3][12] = {};

class MidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            buffers[i] = {kEvents[i], 12};
        // Three buffers but two to queue, so a count taken from the wrong field shows up.
        song.bufferCount = 3;
        song.buffersToQueue = 2;
        song.timeDivision = 120;
        song.tempo = 400000;
        song.buffers = buffers;
        QMMidi::useDevice(&dev);
        QMMidi::setVolume(1.0f);
        QMMidi::setFadeNow(1.0f);
        ASSERT_TRUE(QMMidi::open());
        dev.log.clear();
    }

    void TearDown() override
    {
        // Unmuting can start a kept song again, so it comes before close(); the device is detached
        // while dev still exists.
        QMMidi::setMuted(false);
        QMMidi::close();
        QMMidi::useDevice(nullptr);
        QMMidi::setVolume(1.0f);
        QMMidi::setFadeNow(1.0f);
    }

    FakeMidiOut dev;
    QMMidiBuffer buffers[3];
    QMMidiSong song;
};

} // namespace

TEST(MidiOutput, StaysSilentWithoutADevice)
{
    QMMidi::useDevice(nullptr); // the system's: no MIDI output here
    EXPECT_FALSE(QMMidi::open());
    QMMidiSong song;
    EXPECT_FALSE(QMMidi::play(&song, true));
    EXPECT_FALSE(QMMidi::pause());
    EXPECT_FALSE(QMMidi::resume());
    EXPECT_TRUE(QMMidi::stop());
    // A volume set to 0.5 reads back as 0.75, so volume() gives the scaled level and not the
    // argument.
    QMMidi::setVolume(0.5f);
    EXPECT_FLOAT_EQ(QMMidi::volume(), 0.75f) << "the volume setters still work";
    QMMidi::update(0.016f);
    QMMidi::close();
    QMMidi::setVolume(1.0f);
}

TEST_F(MidiTest, PlayQueuesTheSongAndCountsWhatItQueued)
{
    ASSERT_TRUE(QMMidi::play(&song, false));
    EXPECT_EQ(dev.log,
              (std::vector<std::string>{"timediv 120", "prepare", "out", "prepare", "out", "tempo 400000", "restart"}));
    EXPECT_EQ(QMMidi::outstanding(), 2) << "only the queued buffers are awaited";
    EXPECT_TRUE(QMMidi::isPlaying());
    dev.returnBuffers(2);
    EXPECT_FALSE(QMMidi::isPlaying());
}

TEST_F(MidiTest, Refusals)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    // A copy has its own address, so currentSong() can tell the two apart.
    QMMidiSong other = song;
    QMMidi::setMuted(true);
    EXPECT_FALSE(QMMidi::play(&other, true));
    EXPECT_EQ(QMMidi::currentSong(), &song) << "a refused play leaves the song alone";
    QMMidi::setMuted(false);
    EXPECT_FALSE(QMMidi::play(nullptr, true));
    QMMidi::setVolume(0.0f);
    EXPECT_FALSE(QMMidi::play(&other, true));
    QMMidi::setVolume(1.0f);
    // Only the target is zero here; without an update() the level has not moved from 1, so the
    // target alone causes the refusal.
    QMMidi::setFadeTarget(0.0f);
    EXPECT_FALSE(QMMidi::play(&other, true));
    EXPECT_EQ(QMMidi::currentSong(), &song);
}

TEST_F(MidiTest, ChannelVolumesGoOutOnEveryEighthUpdateOfTheWholeRun)
{
    song.channelFactors[3] = 0.5f;
    song.channelFactors[9] = 4.0f;
    QMMidi::setVolume(0.5f); // 0.75
    ASSERT_TRUE(QMMidi::play(&song, false));
    dev.log.clear();
    // The count runs over the whole run, so earlier songs may have moved it.
    const int toNext = 8 - static_cast<int>(QMMidi::updateCount() % 8);
    for (int i = 0; i < toNext - 1; ++i)
        QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("msg"), 0);
    EXPECT_EQ(dev.count("tempo"), toNext - 1) << "the tempo goes out on every update";
    QMMidi::update(0.016f);
    const std::vector<std::string> msgs = dev.calls("msg");
    ASSERT_EQ(msgs.size(), 16u);
    // Status b0 to bf is a control change on channels 0 to 15, and controller 07 is the channel
    // volume. Channel 3 gets 0.75 x 0.5 x 127 = 47.625, cut to 47; channel 9 would reach 381 and
    // is held at 127.
    EXPECT_EQ(msgs[0], "msg b0 07 95");  // trunc(0.75 x 127)
    EXPECT_EQ(msgs[3], "msg b3 07 47");  // x 0.5
    EXPECT_EQ(msgs[9], "msg b9 07 127"); // a factor above 1 stays a data byte
    EXPECT_EQ(msgs[15], "msg bf 07 95");

    // A new song does not restart the count: 3 updates on this one and 5 on
    // the next reach the next multiple of 8.
    for (int i = 0; i < 3; ++i)
        QMMidi::update(0.016f);
    ASSERT_TRUE(QMMidi::play(&song, false));
    dev.log.clear();
    for (int i = 0; i < 4; ++i)
        QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("msg"), 0);
    QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("msg"), 16);
    // Updates without a song playing do not count.
    dev.returnBuffers(2);
    const uint32_t before = QMMidi::updateCount();
    QMMidi::update(0.016f);
    EXPECT_EQ(QMMidi::updateCount(), before);
}

TEST_F(MidiTest, AFadeToSilenceStopsTheSong)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    QMMidi::setFadeTarget(0.0f);
    QMMidi::update(0.5f);
    EXPECT_EQ(QMMidi::currentSong(), &song) << "still fading";
    // The second half second brings the level to 0, and that, not the target, stops the song.
    QMMidi::update(0.5f);
    EXPECT_FLOAT_EQ(QMMidi::fadeLevel(), 0.0f);
    EXPECT_EQ(QMMidi::currentSong(), nullptr);
    EXPECT_EQ(dev.count("stop"), 1);
    EXPECT_FALSE(QMMidi::isPlaying());
}

TEST_F(MidiTest, ALoopingSongIsQueuedAgainWhenAllItsBuffersReturned)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    dev.returnBuffers(1);
    dev.log.clear();
    QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("out"), 0) << "one buffer still out";
    dev.returnBuffers(1);
    QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("out"), 2);
    EXPECT_EQ(QMMidi::outstanding(), 2);
    EXPECT_EQ(QMMidi::currentSong(), &song);
}

TEST_F(MidiTest, ASongThatDoesNotLoopIsForgottenAtItsEnd)
{
    ASSERT_TRUE(QMMidi::play(&song, false));
    dev.returnBuffers(2);
    // This update() finds no buffer out and drops the song; the next one shows that nothing is
    // queued again.
    QMMidi::update(0.016f);
    EXPECT_EQ(QMMidi::currentSong(), nullptr);
    dev.log.clear();
    QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("out"), 0);
}

TEST_F(MidiTest, TheTempoGlidesByAThousandAnUpdate)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    QMMidi::setTargetTempo(402500);
    dev.log.clear();
    // The last step is cut from 1000 to 500, so the tempo lands on its target and stays there.
    for (uint32_t expected : {401000u, 402000u, 402500u, 402500u}) {
        QMMidi::update(0.016f);
        EXPECT_EQ(QMMidi::tempo(), expected);
    }
    EXPECT_EQ(dev.calls("tempo").front(), "tempo 401000");
    QMMidi::setTargetTempo(400000);
    QMMidi::update(0.016f);
    EXPECT_EQ(QMMidi::tempo(), 401500u);

    // A replay starts at the song's tempo and glides back to where it was.
    dev.returnBuffers(2);
    // The glide first steps 401500 down to 400500, then the replay keeps that as the target and
    // goes back to the song's 400000.
    QMMidi::update(0.016f);
    EXPECT_EQ(QMMidi::tempo(), 400000u);
    EXPECT_EQ(QMMidi::targetTempo(), 400500u);
}

TEST_F(MidiTest, MuteStopsButKeepsTheSongAndUnmuteReplaysIt)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    QMMidi::setMuted(true);
    EXPECT_FALSE(QMMidi::isPlaying());
    EXPECT_EQ(QMMidi::currentSong(), &song);
    dev.log.clear();
    // No buffer is out and the song loops, so only the mute keeps this update() from replaying it.
    QMMidi::update(0.016f);
    EXPECT_EQ(dev.count("out"), 0) << "no replay while muted";
    QMMidi::setMuted(false);
    EXPECT_EQ(dev.count("out"), 2);
    EXPECT_TRUE(QMMidi::isPlaying());
}

TEST_F(MidiTest, StopWaitsOnlyABoundedTimeForBuffersThatNeverReturn)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    dev.keepBuffersOnStop = true;
    const auto t0 = std::chrono::steady_clock::now();
    // The fake holds on to its buffers, so stop() gives up and returns false, yet still clears the
    // song and the count.
    EXPECT_FALSE(QMMidi::stop());
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "a hung device must not hang the game";
    EXPECT_EQ(QMMidi::currentSong(), nullptr);
    EXPECT_FALSE(QMMidi::isPlaying());
    dev.returnBuffers(2); // late returns do not drive the count below zero
    EXPECT_EQ(QMMidi::outstanding(), 0);
}

TEST_F(MidiTest, AFailedPlayStopsTheStreamBeforeReleasingItsBuffers)
{
    dev.failing = "out";
    // The second "out" fails while the first buffer is already queued, so the stream must stop
    // before the buffers are unprepared.
    dev.failingCall = 2;
    EXPECT_FALSE(QMMidi::play(&song, true));
    std::vector<std::string> tail(dev.log.end() - 3, dev.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop", "unprepare", "unprepare"}));
    EXPECT_EQ(QMMidi::outstanding(), 0);
    EXPECT_EQ(QMMidi::currentSong(), &song) << "kept, silent, until the next play";

    // This time both buffers are queued when the failure comes.
    dev.failing = "restart";
    dev.failingCall = 0;
    dev.log.clear();
    EXPECT_FALSE(QMMidi::play(&song, true));
    EXPECT_EQ(dev.queued(), 0u) << "the stop took the queued buffers back";
    EXPECT_EQ(QMMidi::outstanding(), 0);
}

TEST_F(MidiTest, PauseResumeAndClose)
{
    ASSERT_TRUE(QMMidi::play(&song, true));
    EXPECT_TRUE(QMMidi::pause());
    EXPECT_TRUE(QMMidi::resume());
    QMMidi::close();
    EXPECT_FALSE(QMMidi::isOpen());
    EXPECT_FALSE(dev.isOpen());
    EXPECT_EQ(QMMidi::currentSong(), nullptr);
    EXPECT_FALSE(QMMidi::pause());
    EXPECT_TRUE(QMMidi::open()) << "opens again after a close";
}
