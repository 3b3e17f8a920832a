/*
 * Passes calls on to the platform's free functions, apart from the current directory, which comes
 * from the standard library. The object holds no data itself, so state lives behind those
 * functions.
 */
#include "platform/SystemLayer.h"

#include <filesystem>
#include <system_error>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/detail/SdlAccess.h"

namespace {

class RealSystemLayer final : public SystemLayer {
public:
    std::string currentDirectory() override
    {
        // With an error code the lookup reports failure instead of throwing, and the caller gets
        // an empty string.
        std::error_code ec;
        const auto path = std::filesystem::current_path(ec);
        return ec ? std::string() : path.string();
    }
    DisplayAdapter& displays() override { return systemDisplayAdapter(); }
    std::string displayProblem() override
    {
        // The first call, here or in createWindow, starts SDL video; later ones return that stored
        // outcome and text.
        std::string why;
        return sdl::ensureVideo(&why) ? std::string() : why;
    }
    std::unique_ptr<Window> createWindow(const WindowDesc& desc, std::string* error) override
    {
        // The leading :: picks the free function; the bare name would find this method and call
        // itself.
        return ::createWindow(desc, error);
    }
    std::unique_ptr<SplashWindow> createSplashWindow(const PixelImage& picture, std::string* error) override
    {
        return ::createSplashWindow(picture, error);
    }
    void setSystemCursorVisible(bool visible) override { ::setSystemCursorVisible(visible); }
    void setMouseCapture(bool on) override { ::setMouseCapture(on); }
    void releaseMouse() override { ::releaseMouse(); }
    bool pollEvent(Event& event) override { return ::pollEvent(event); }
    bool eventPending() override { return ::eventPending(); }
    bool quitPending() override { return ::quitPending(); }
    void postWake() override { postWakeEvent(); }
    void setDisplayLostWhilePumpingExit(void (*endRun)()) override { ::setDisplayLostWhilePumpingExit(endRun); }
    void showErrorBox(const std::string& caption, const std::string& text) override { ::showErrorBox(caption, text); }
    std::uint32_t milliseconds() override { return systemMilliseconds(); }
    void sleep(int ms) override { sleepMilliseconds(ms); }
};

} // namespace

SystemLayer& realSystemLayer()
{
    // Built on first use and shared by every caller.
    static RealSystemLayer layer;
    return layer;
}
