#pragma once
// Base of the program's background jobs (the loader). The job runs on its
// own detached thread, which owns the object and deletes it when run ends;
// nobody else may delete it. The thread starts only when start() is called,
// after the object is completely built, so run never sees a half-made one.
class WorkerThread {
public:
    explicit WorkerThread(int argument = 0) : argument(argument) {}
    virtual ~WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // One piece of work; answering true asks for another call.
    virtual bool run() { return false; }

    // Hands the object to a new thread that waits delayMs, then calls run
    // while it answers true and the shell's stop flag stays clear, then
    // deletes the object. Throws RCException* when the thread cannot be
    // started; the object then still belongs to the caller.
    void start(int delayMs = 100);

    int argument;
};

// The thread body; public so that a caller may run a job on its own thread.
void workerThreadMain(WorkerThread* object, int delayMs);
