#pragma once
// A counting semaphore whose start and maximum count are the same. The shell
// takes it around setting the application's suspended flag.
#include <condition_variable>
#include <mutex>

class Semaphore {
public:
    // count 0 counts as 1. Throws RCException* when it cannot be made.
    explicit Semaphore(int count = 1);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Waits in 10 ms slices until a count is obtained.
    void wait();
    // Gives one count back; never beyond the maximum.
    void release();
    // After close, wait and release do nothing.
    void close();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_;
    int max_;
    bool closed_ = false;
};
