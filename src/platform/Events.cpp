/*
 * Takes events out of SDL, turns them into Event values and hands these out one at a time.
 * pollEvent and eventPending both go through Pump::fill, which translates SDL events only until
 * the Pump's queue holds something, so the rest wait inside SDL. Key and text input passes through
 * the EventTranslator, which writes to that same queue. The one Pump is shared without a lock, so
 * the calls that use it belong on a single thread; postWakeEvent touches only SDL's queue and can
 * come from another.
 */
#include "platform/Events.h"

#include <SDL.h>

#include <atomic>
#include <deque>
#include <mutex>

#include "platform/EventTranslator.h"
#include "platform/detail/SdlAccess.h"
#include "platform/detail/X11Watch.h"

namespace {

// Registered once by the first caller, whichever thread that is.
Uint32 wakeType()
{
    // Zero means that no type is registered yet, or that registering failed; callers must check
    // for it.
    static std::atomic<Uint32> type{0};
    Uint32 t = type.load(std::memory_order_acquire);
    if (t == 0) {
        static std::once_flag once;
        std::call_once(once, [] {
            const Uint32 registered = SDL_RegisterEvents(1);
            // SDL answers -1 when it has no event numbers left. That is kept as 0, and since
            // call_once has run, it is not tried again.
            type.store(registered == static_cast<Uint32>(-1) ? 0 : registered, std::memory_order_release);
        });
        t = type.load(std::memory_order_acquire);
    }
    return t;
}

// Letters map by their distance from 'a': SDLK_c is 2 past SDLK_a, giving 'A' + 2 = 'C'. Left and
// right modifiers become one key, and the keypad's Enter counts as Return. Keys without a case,
// digits among them, become Other and still produce events.
Key keyOf(SDL_Keycode k)
{
    if (k >= SDLK_a && k <= SDLK_z)
        return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
    switch (k) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return Key::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return Key::Ctrl;
    case SDLK_LALT:
    case SDLK_RALT: return Key::Alt;
    case SDLK_SPACE: return Key::Space;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    default: return Key::Other;
    }
}

// Extra buttons, such as the side ones, are still delivered, as Other.
PointerButton buttonOf(Uint8 b)
{
    switch (b) {
    case SDL_BUTTON_LEFT: return PointerButton::Left;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    case SDL_BUTTON_RIGHT: return PointerButton::Right;
    default: return PointerButton::Other;
    }
}

// The translator refers to this object's own queue, so a copied Pump would go on writing into the
// queue of the first.
struct Pump {
    std::deque<Event> queue;
    EventTranslator translator{queue};
    // Once set it stays set: the loss is told a single time, and from then on fill takes only what
    // SDL has already queued.
    bool displayLossReported = false;

    // Turns one system event into none, one or several of ours.
    void translate(const SDL_Event& s)
    {
        Event e;
        switch (s.type) {
        case SDL_QUIT:
            e.type = EventType::Quit;
            queue.push_back(e);
            return;
        case SDL_WINDOWEVENT:
            e.windowId = s.window.windowID;
            switch (s.window.event) {
            case SDL_WINDOWEVENT_CLOSE: e.type = EventType::Close; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: e.type = EventType::FocusGained; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: e.type = EventType::FocusLost; break;
            case SDL_WINDOWEVENT_MINIMIZED: e.type = EventType::Minimised; break;
            case SDL_WINDOWEVENT_RESTORED: e.type = EventType::Restored; break;
            case SDL_WINDOWEVENT_MAXIMIZED: e.type = EventType::Maximised; break;
            case SDL_WINDOWEVENT_EXPOSED: e.type = EventType::Exposed; break;
            // A size change makes no event of ours; it is dealt with on the spot.
            case SDL_WINDOWEVENT_SIZE_CHANGED: sdl::holdClientSize(s.window.windowID); return;
            default: return;
            }
            queue.push_back(e);
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The modifiers are read from the event itself, so they are those held when the key
            // moved, not when the event is polled. Each mask covers the left and the right key.
            const Uint16 mod = s.key.keysym.mod;
            const bool shift = (mod & KMOD_SHIFT) != 0;
            const bool ctrl = (mod & KMOD_CTRL) != 0;
            const bool alt = (mod & KMOD_ALT) != 0;
            const Key key = keyOf(s.key.keysym.sym);
            if (s.type == SDL_KEYDOWN)
                translator.keyDown(s.key.windowID, key, shift, ctrl, alt, s.key.repeat != 0);
            else
                translator.keyUp(s.key.windowID, key, shift, ctrl, alt);
            return;
        }
        case SDL_TEXTINPUT: translator.text(s.text.windowID, s.text.text); return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Presses that SDL makes from a touch screen count too: the game
            // reads no touch of its own.
            e.type = s.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseDown : EventType::MouseUp;
            e.windowId = s.button.windowID;
            e.button = buttonOf(s.button.button);
            e.clicks = s.button.clicks;
            e.x = s.button.x;
            e.y = s.button.y;
            queue.push_back(e);
            return;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports the opposite sign, so -2 becomes 2 and positive keeps
            // meaning away from the user. A purely sideways scroll has y == 0 and makes no event.
            int y = s.wheel.y;
            if (s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
                y = -y;
            if (y == 0)
                return;
            e.type = EventType::MouseWheel;
            e.windowId = s.wheel.windowID;
            e.wheel = y;
            queue.push_back(e);
            return;
        }
        case SDL_SYSWMEVENT:
            // Zero from either call ends it without an event: the message was no window's
            // destruction, or the window is none that we still know.
            if (const unsigned long native = x11::destroyedWindow(s)) {
                e.windowId = sdl::loseNativeWindow(native);
                if (e.windowId == 0)
                    return;
                e.type = EventType::WindowLost;
                queue.push_back(e);
            }
            return;
        case SDL_MOUSEMOTION:
            e.type = EventType::MouseMove;
            e.windowId = s.motion.windowID;
            e.x = s.motion.x;
            e.y = s.motion.y;
            queue.push_back(e);
            return;
        default:
            // When registering failed wakeType() is 0, and the second test keeps an event numbered
            // 0 from passing as a Wake.
            if (s.type == wakeType() && s.type != 0) {
                e.type = EventType::Wake;
                queue.push_back(e);
            }
            return;
        }
    }

    // The flag is up just while SDL may be reading the connection, which lets a break at that
    // moment be told from one found later. Each path that pumps SDL must set and clear it the same
    // way.
    static bool pollSdl(SDL_Event& s)
    {
        x11::setPumping(true);
        const bool got = SDL_PollEvent(&s) == 1;
        x11::setPumping(false);
        return got;
    }

    bool fill()
    {
        // Told once, ahead of whatever SDL still has queued.
        if (!displayLossReported && x11::connectionLost()) {
            displayLossReported = true;
            Event e;
            e.type = EventType::DisplayLost;
            queue.push_front(e);
        }
        // With the display gone SDL is not asked to read the connection any
        // more (its event handling reads replies unchecked and crashed on the
        // dead one); what it had already queued is still delivered.
        SDL_Event s;
        // This loops because an SDL event may translate to nothing. One that gives several fills
        // the queue, and the later calls take the remainder before SDL is asked again. SDL is left
        // alone while its event system is not initialised.
        while (queue.empty() && SDL_WasInit(SDL_INIT_EVENTS) &&
               (displayLossReported ? SDL_PeepEvents(&s, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1
                                    : pollSdl(s)))
            translate(s);
        return !queue.empty();
    }
};

Pump& pump()
{
    static Pump p;
    return p;
}

} // namespace

// When nothing waits, `event` is left as it was.
bool pollEvent(Event& event)
{
    Pump& p = pump();
    if (!p.fill())
        return false;
    event = p.queue.front();
    p.queue.pop_front();
    return true;
}

// May read and translate SDL events, but what it finds stays in the queue for pollEvent.
bool eventPending() { return pump().fill(); }

// Looks at the translated events first, then in SDL's own queue. Nothing is translated here, so
// the order of the waiting events stays as it was.
bool quitPending()
{
    Pump& p = pump();
    for (const Event& e : p.queue)
        if (e.type == EventType::Quit)
            return true;
    if (!SDL_WasInit(SDL_INIT_EVENTS) || p.displayLossReported)
        return false;
    // A signal SDL caught becomes its quit event at the next pump.
    x11::setPumping(true);
    SDL_PumpEvents();
    x11::setPumping(false);
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

void setDisplayLostWhilePumpingExit(void (*endRun)()) { x11::setLostWhilePumpingExit(endRun); }

// Does nothing before SDL's events are initialised or when no type could be registered. SDL copies
// the pushed event, so a local one is enough.
void postWakeEvent()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    const Uint32 type = wakeType();
    if (type == 0)
        return;
    SDL_Event s{};
    s.type = type;
    SDL_PushEvent(&s);
}
