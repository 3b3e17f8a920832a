#pragma once
// What a game keeps of one running level besides the shared LevelState: the
// counters its results panel and widgets read, its timers and its text
// buffers. The level screen makes a record for each level it starts, from
// the game's descriptor, and drops it when the next level starts, so every level starts from the record's own start
// values and the last level's results stay readable until the next one starts.
//
// A game reaches its record through gameRun<T>(). Outside a level of its
// own (its tests, a controller driven without the level screen) that is the
// game's idle record, which the game's reset returns to its start
// (resetIdleRun<T>()).
#include <memory>

class GameRun {
public:
    virtual ~GameRun() = default;
};

// The running level's record, set by the level screen; null: none.
inline GameRun* currentGameRun = nullptr;

// Each game's record for when no level of it runs.
template <class T>
struct IdleGameRun {
    static inline T record{};
};

template <class T>
T& gameRun()
{
    if (auto* run = dynamic_cast<T*>(currentGameRun))
        return *run;
    return IdleGameRun<T>::record;
}

template <class T>
void resetIdleRun()
{
    IdleGameRun<T>::record = T{};
}

// A new record of a game's kind, for its descriptor's makeRun.
template <class T>
std::unique_ptr<GameRun> newGameRun()
{
    return std::make_unique<T>();
}
