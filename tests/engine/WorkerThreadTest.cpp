/*
 * Checks how long a WorkerThread keeps running and when it deletes itself, and how Semaphore
 * counts. Jobs are created with new, started and never deleted by the test; each reports its runs
 * and its deletion to a Record on the test's stack, which therefore has to outlive the job. The
 * process-wide flag WinShell::workerStop is the other way to end a job. The semaphore tests block
 * a second thread and look at a flag to see whether it got through.
 */
#include "engine/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/Semaphore.h"
#include "engine/WinShell.h"

namespace {

// Reports what happened to it through a record that outlives it.
struct Record {
    // Guards runs and deletions, which the worker writes while the test reads them.
    std::mutex m;
    std::condition_variable cv;
    int runs = 0;
    int deletions = 0;

    bool waitDeleted()
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate also covers a deletion that came before the wait. After five seconds the
        // result is false, so a job that never goes away fails the test instead of hanging it.
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return deletions > 0; });
    }
};

class CountingJob : public WorkerThread {
public:
    CountingJob(Record& record, int runsWanted) : record_(record), runsWanted_(runsWanted) {}
    ~CountingJob() override
    {
        std::lock_guard<std::mutex> lock(record_.m);
        ++record_.deletions;
        // Notifies with the mutex held, so the waiting test cannot return and destroy the record
        // while notify_all still uses it.
        record_.cv.notify_all();
    }
    bool run() override
    {
        std::lock_guard<std::mutex> lock(record_.m);
        // With three runs wanted the results are true, true, false: the third run is the one that
        // asks for no more.
        return ++record_.runs < runsWanted_;
    }

private:
    Record& record_;
    int runsWanted_;
};

// Asks for more work for ever; only the stop flag ends it.
class EndlessJob : public WorkerThread {
public:
    explicit EndlessJob(Record& record) : record_(record) {}
    ~EndlessJob() override
    {
        std::lock_guard<std::mutex> lock(record_.m);
        ++record_.deletions;
        record_.cv.notify_all();
    }
    bool run() override
    {
        {
            // The inner scope frees the mutex before the sleep, so the test can read runs in the
            // meantime.
            std::lock_guard<std::mutex> lock(record_.m);
            ++record_.runs;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }

private:
    Record& record_;
};

class WorkerThreadTest : public ::testing::Test {
protected:
    // The flag is shared by the whole process, so it is cleared before and after each test; left
    // set, it would keep the next job from running.
    void SetUp() override { WinShell::workerStop.store(false); }
    void TearDown() override { WinShell::workerStop.store(false); }
};

TEST_F(WorkerThreadTest, RunsWhileItAsksAndDeletesItselfOnce)
{
    Record record;
    (new CountingJob(record, 3))->start(0);
    ASSERT_TRUE(record.waitDeleted());
    // Gives a surplus run or a second deletion time to show up before the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(record.m);
    EXPECT_EQ(record.runs, 3);
    EXPECT_EQ(record.deletions, 1);
}

TEST_F(WorkerThreadTest, StopFlagEndsTheWork)
{
    Record record;
    (new EndlessJob(record))->start(0);
    // Polls for up to 500 times 2 ms, about a second, so that the flag normally meets a job that
    // is already running.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(record.m);
            if (record.runs > 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    WinShell::workerStop.store(true, std::memory_order_release);
    ASSERT_TRUE(record.waitDeleted());
}

TEST_F(WorkerThreadTest, StopFlagSetBeforeTheStartMeansNoRun)
{
    Record record;
    WinShell::workerStop.store(true, std::memory_order_release);
    (new CountingJob(record, 5))->start(0);
    // Even a job that never runs has to delete itself, otherwise it would leak here.
    ASSERT_TRUE(record.waitDeleted());
    std::lock_guard<std::mutex> lock(record.m);
    EXPECT_EQ(record.runs, 0);
}

TEST(Semaphore, CountZeroActsAsOne)
{
    Semaphore s(0);
    s.wait(); // one count available
    std::atomic<bool> second{false};
    std::thread t([&] {
        s.wait();
        second = true;
        s.release();
    });
    // A thread that is slow to start also leaves the flag false, so load on the machine cannot
    // make this check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second.load());
    s.release();
    t.join();
    EXPECT_TRUE(second.load());
    // Returns at once because the thread released the count it had taken.
    s.wait(); // the count came back
    s.release();
}

TEST(Semaphore, ReleaseNeverExceedsTheMaximum)
{
    Semaphore s(1);
    // The semaphore is already full, so these releases must add nothing. If they did, the count
    // would be 3 and the thread below would get through after the first wait.
    s.release();
    s.release();
    s.wait();
    std::atomic<bool> got{false};
    std::thread t([&] {
        s.wait();
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load());
    s.close(); // a closed semaphore lets the waiter go
    t.join();
}

} // namespace
