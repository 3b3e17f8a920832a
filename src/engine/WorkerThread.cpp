#include "engine/WorkerThread.h"

#include <system_error>
#include <thread>

#include "engine/Exception.h"
#include "engine/WinShell.h"
#include "platform/Clock.h"

void workerThreadMain(WorkerThread* object, int delayMs)
{
    if (delayMs > 0)
        sleepMilliseconds(delayMs);
    // Acquire pairs with the release that sets the flag, so whatever the
    // main thread finished before stopping is visible here.
    if (!WinShell::workerStop.load(std::memory_order_acquire)) {
        while (object->run() && !WinShell::workerStop.load(std::memory_order_acquire)) {
        }
    }
    delete object;
}

void WorkerThread::start(int delayMs)
{
    try {
        std::thread(workerThreadMain, this, delayMs).detach();
    } catch (const std::system_error&) {
        throwRCException();
    }
}
