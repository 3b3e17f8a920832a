#pragma once
// The program's outer shell: the ordered start-up, the message loop that
// runs an application frame whenever no event waits, the window procedure,
// the full-screen/window switch and the ordered shut-down with its boxes.
// Main thread only. The shell's state lives in engine/WinShell.h.
#include <functional>
#include <string>

class QMApplet;
class QMGraphics;
class RendererFactory;
class SystemLayer;
struct Event;

// What runApplication answers, the process's exit code.
enum ShellExit : int {
    ShellExitOk = 0,
    ShellExitStartFailed = 1, // a start-up box was shown
    ShellExitLoadFailed = 2,  // the run ended on the "Load Error" box
    ShellExitDisplayLost = 3, // a switch left no window; "Video Error" shown
};

struct ShellServices {
    SystemLayer* system = nullptr;        // null: the real system
    RendererFactory* renderers = nullptr; // null: the program's renderers
    // Makes the application on the chosen renderer; empty: createApplet.
    std::function<QMApplet*(QMGraphics*)> createApplet;
    // Whether the game's loader reported a failure; empty: it never does.
    std::function<bool()> loadFailed;
};

// commandLine: the arguments after the program name, joined by single spaces.
int runApplication(const std::string& commandLine, const ShellServices& services = {});

std::string joinCommandLine(int argc, char** argv);

namespace WinShell {

inline constexpr char kTitle[] = "Pelnora 2";

// The colour depth a "bitDepth" setting asks for: 0 and 16 give 16, the rest 32.
int colourDepthFor(int bitDepthSetting);

enum class RendererChoice { OpenGL, Direct3D, Direct3DOnly };
// The whole command line decides, ignoring case; an extra word defeats it.
RendererChoice rendererChoiceFor(const std::string& commandLine);

// The running shell's own operations, served from its message loop; each
// does nothing outside runApplication.
bool createMainWindow();
bool switchWindowMode(bool toggle);
void onDeactivate();
void onReactivate();
void mainWndProc(const Event& event);

} // namespace WinShell
