/*
 * The game, the renderers and their factory hold a reference to one Trace, so their lines stand in
 * true call order and a test can compare the order across objects. A test sets the public flags,
 * lets the code under test run, and then reads the trace. The Trace must outlive these objects,
 * since the game and the renderers write to it even from their destructors.
 */
#pragma once
// A game, a renderer, a renderer factory and an applet that write what is
// asked of them into one shared trace, for the start-up and frame-loop tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PApplet.h"
#include "app/QMGame.h"
#include "app/RendererFactory.h"
#include "support/RecordingRenderer.h"

struct Trace {
    std::vector<std::string> calls;
    void add(const std::string& s) { calls.push_back(s); }
    int count(const std::string& s) const;
    // Whole lines only: has("update 16") is false when the trace holds just "update 16 first".
    bool has(const std::string& s) const { return count(s) > 0; }
    // The calls that start with prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const;
};

class RecordingGame : public QMGame {
public:
    explicit RecordingGame(Trace& trace) : trace_(trace) {}
    ~RecordingGame() override { trace_.add("game deleted"); }

    int onEvent(int) override { return 0; }
    bool init() override;
    void update(int ms, bool first) override;
    void draw(QMGraphics*) override { trace_.add("draw"); }
    void preDraw(QMGraphics*) override { trace_.add("preDraw"); }
    void renderScene() override { trace_.add("renderScene"); }
    void postDraw(QMGraphics*) override { trace_.add("postDraw"); }
    void stop() override { trace_.add("stop"); }
    void shutdown() override;
    void idle() override { trace_.add("idle"); }
    bool canClose() override
    {
        trace_.add("canClose");
        return allowClose;
    }

    const char* screenName() const override { return screen; }
    const char* levelGameName() const override { return levelGame; }

    // What init answers; it is not reached when initThrows is set.
    bool initResult = true;
    bool initThrows = false;
    const char* screen = nullptr;
    const char* levelGame = nullptr;
    bool allowClose = true;
    // Set as init begins, so it is true also when init then fails or throws; shutdown picks its
    // trace line by it.
    bool initCalled = false;
    // Called inside update once the line is written; left empty, update does no more than record.
    std::function<void(int ms, bool first)> onUpdate;
    std::function<void()> onShutdown;

private:
    Trace& trace_;
};

class FrameRenderer : public RecordingRenderer {
public:
    FrameRenderer(Trace& trace, const std::string& name, int w, int h)
        : RecordingRenderer(w, h), trace_(trace), name_(name)
    {
    }
    ~FrameRenderer() override { trace_.add(name_ + " deleted"); }

    bool initApi() override
    {
        trace_.add(name_ + " initApi");
        return initApiResult;
    }
    bool createDevice() override
    {
        // Written without the renderer's name, unlike initApi and the deletion, so the line reads
        // the same for dx and gl.
        trace_.add("createDevice");
        return deviceResult;
    }
    bool releaseDevice() override
    {
        trace_.add("releaseDevice");
        return true;
    }
    bool beginFrame(Window*, Colour, int) override
    {
        trace_.add("beginFrame");
        return true;
    }
    bool clearFrame(Window*, Colour, int) override
    {
        trace_.add("clearFrame");
        return true;
    }
    bool resetView() override
    {
        trace_.add("resetView");
        return true;
    }
    bool endFrame() override
    {
        trace_.add("endFrame");
        return true;
    }

    // FakeRenderers sets these after construction and before it hands the renderer out.
    bool initApiResult = true;
    bool deviceResult = true;

private:
    Trace& trace_;
    std::string name_;
};

class FakeRenderers : public RendererFactory {
public:
    explicit FakeRenderers(Trace& trace) : trace_(trace) {}
    std::unique_ptr<QMGraphics> createDirect3D(int w, int h) override;
    std::unique_ptr<QMGraphics> createOpenGL(int w, int h) override;

    // Copied into a renderer as it is made: a later change does not reach one that exists already.
    bool direct3DWorks = true;
    bool deviceWorks = true;
    // The size last asked for, by either of the two create calls.
    int width = 0;
    int height = 0;

private:
    Trace& trace_;
};

// The program's applet on a recording game, counting suspends and resumes.
class CountingApplet : public PApplet {
public:
    CountingApplet(QMGraphics* g, std::unique_ptr<QMGame> game) : PApplet(g, std::move(game)) {}
    void suspend() override
    {
        // The base class still does its work, so counting does not take the program's own
        // behaviour away.
        ++suspends;
        PApplet::suspend();
    }
    void resume() override
    {
        ++resumes;
        PApplet::resume();
    }
    int suspends = 0;
    int resumes = 0;
};
