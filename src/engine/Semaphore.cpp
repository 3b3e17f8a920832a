/*
 * Keeps a count under a mutex: wait takes one, sleeping in short slices while none is left,
 * release returns one, and close wakes all waiters.
 */
#include "engine/Semaphore.h"

#include <chrono>

// max_ copies count_, which is declared before it and so is already set.
Semaphore::Semaphore(int count) : count_(count <= 0 ? 1 : count), max_(count_) {}

void Semaphore::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_ && count_ == 0)
        cv_.wait_for(lock, std::chrono::milliseconds(10));
    if (!closed_)
        --count_;
}

void Semaphore::release()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || count_ >= max_)
            return;
        ++count_;
    }
    cv_.notify_one();
}

void Semaphore::close()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    cv_.notify_all();
}
