/*
 * The game and factory calls write their line to the shared trace first and only then apply the
 * result, throw or callback the test has set. The trace thus keeps the order of the calls, even
 * when one of them throws.
 */
#include "app/Recorders.h"

#include <algorithm>

#include "engine/Exception.h"

int Trace::count(const std::string& s) const { return static_cast<int>(std::count(calls.begin(), calls.end(), s)); }

std::vector<std::string> Trace::starting(const std::string& prefix) const
{
    std::vector<std::string> out;
    // rfind from position 0 can match only at the very start, so a line that holds the prefix
    // further in is left out; an empty prefix takes every line.
    for (const std::string& c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

bool RecordingGame::init()
{
    // Recorded and marked before the throw, so a failed start-up still shows that init ran.
    trace_.add("init");
    initCalled = true;
    if (initThrows)
        throwRCException();
    return initResult;
}

void RecordingGame::update(int ms, bool first)
{
    trace_.add("update " + std::to_string(ms) + (first ? " first" : ""));
    if (onUpdate)
        onUpdate(ms, first);
}

void RecordingGame::shutdown()
{
    // A game whose init never ran has nothing to wait for; the shell must
    // not ask it to wait.
    trace_.add(initCalled ? "shutdown" : "shutdown before init");
    if (onShutdown)
        onShutdown();
}

std::unique_ptr<QMGraphics> FakeRenderers::createDirect3D(int w, int h)
{
    trace_.add("make dx " + std::to_string(w) + "x" + std::to_string(h));
    width = w;
    height = h;
    auto r = std::make_unique<FrameRenderer>(trace_, "dx", w, h);
    r->initApiResult = direct3DWorks;
    r->deviceResult = deviceWorks;
    return r;
}

std::unique_ptr<QMGraphics> FakeRenderers::createOpenGL(int w, int h)
{
    trace_.add("make gl " + std::to_string(w) + "x" + std::to_string(h));
    width = w;
    height = h;
    // Only the device result is passed on: direct3DWorks has no say here, so initApi of a GL
    // renderer keeps answering true.
    auto r = std::make_unique<FrameRenderer>(trace_, "gl", w, h);
    r->deviceResult = deviceWorks;
    return r;
}
