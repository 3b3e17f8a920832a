/*
 * Gives each puzzle test fresh global state and a record of the effects that the code under test
 * asks for. SetUp resets the shared state, creates the pop managers and points the global effects
 * hook at the fixture's own recorder; TearDown takes these down again. Tests build pictures with
 * addPicture, run game code, then read the recorder's counts and lists. A derived fixture runs the
 * base SetUp first and the base TearDown last.
 */
#pragma once
// Shared set-up of the puzzle tests: a clean level state and registry, a
// recording effects seam, and small pictures made in memory.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "games/GameFactory.h"
#include "platform/CrtRand.h"
#include "puzzle/BoardFx.h"
#include "puzzle/Pop.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

struct RecordingFx : BoardFx {
    // A sound as it was asked for, with the generator as it stood then.
    struct SoundCall {
        Sfx sfx;
        float volume, pitch;
        unsigned randState;
    };
    int splashes = 0, sounds3d = 0, sounds = 0, coins = 0, sparkles = 0, shatters = 0;
    std::vector<Sfx> played;
    std::vector<SoundCall> soundCalls;
    std::vector<std::pair<float, float>> towerSparks;
    void sound(Sfx s, float volume, float pitch) override
    {
        ++sounds;
        played.push_back(s);
        soundCalls.push_back({s, volume, pitch, qmRandState()});
    }
    void sound3d(Sfx, float, float, float, float, float) override { ++sounds3d; }
    void splash(float, float) override { ++splashes; }
    void sparkles24(float, float) override { ++sparkles; }
    void towerSpark(float x, float y, const float*) override { towerSparks.emplace_back(x, y); }
    void coin(float, float, float, float, int, float) override { ++coins; }
    void shatter(QMSprite*, const UIrect&, float, float, float, float, float, float) override { ++shatters; }
};

class PuzzleTest : public ::testing::Test {
protected:
    RecordingFx fx;
    void SetUp() override
    {
        // A fixed seed makes random picks repeat from run to run.
        qmSrand(1);
        LevelState::resetToStart();
        clearPressState();
        tileCoinCount = 0;
        freeTilePictureRegistry();
        registerGames();
        createPopMgrs();
        setBoardFx(&fx);
    }
    void TearDown() override
    {
        destroyPopMgrs();
        freeTilePictureRegistry();
        // fx dies with the fixture, so the global pointer must not outlive it.
        setBoardFx(nullptr);
        LevelState::resetToStart();
    }

    // A cols x rows picture registered from a layout made here.
    static TilePicture* addPicture(int id, int cols, int rows)
    {
        UIwidget root(UIrect{0, 0, 72.0f * cols, 36.0f * rows});
        for (int k = 0; k < cols; ++k) {
            // Registration takes the first child as the rightmost column, so columns go in from
            // right to left: with cols = 2, k = 0 gives c = 1 at x = 72, then k = 1 gives c = 0 at
            // x = 0.
            const int c = cols - 1 - k;
            auto* column = new UIwidget(UIrect{72.0f * c, 0, 72, 36.0f * rows});
            root.addChild(column);
            for (int j = 0; j < rows; ++j) {
                auto* box = new UIwidget(UIrect{0, 0, 72, 36});
                box->addChild(new UIwidgetI(UIrect{0, 0, 72, 36}, nullptr, UIrect{0, 0, 72, 36}));
                column->addChild(box);
            }
        }
        // root is destroyed on return, while the picture stays registered until
        // freeTilePictureRegistry.
        return registerTilePicture(id, cols, rows, "test", nullptr, &root, UIrect{});
    }
};
