// Keys typed, clicks and drags made through the X server (XTest), as a
// person makes them, and a close, a new size or maximising asked of the
// window manager: the toolkit sees real key presses, with its input method
// and accelerators in the way. A keysym that the keyboard map lacks (a Hangul syllable) is put
// on a spare keycode first. Also starts a window manager (start it before
// the program's first window: a manager that adopts windows already shown
// can lose the keys typed meanwhile), so focus and activation behave as on
// a desktop. Link: X11, Xtst.
// Include it after the other headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvix::test {

class XKeys {
public:
    XKeys() : m_display(XOpenDisplay(nullptr)) {}
    ~XKeys() {
        if (!m_display) return;
        if (m_spare) {  // the spare keycode back to nothing
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(m_display, m_spare, 1, &none, 1);
        }
        XCloseDisplay(m_display);
    }
    XKeys(const XKeys&) = delete;
    XKeys& operator=(const XKeys&) = delete;
    bool Ok() const { return m_display != nullptr; }

    // Presses and releases `sym`, with Control when `ctrl` and Alt when
    // `alt` (a menu's mnemonic); Shift is added when the keysym sits on the
    // shifted level.
    void Type(KeySym sym, bool ctrl = false, bool shift = false, bool alt = false) {
        KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code != 0 && XkbKeycodeToKeysym(m_display, code, 0, 0) != sym) {
            if (XkbKeycodeToKeysym(m_display, code, 0, 1) == sym) shift = true;
            else code = 0;
        }
        if (code == 0) code = Remap(sym);
        if (code == 0) return;
        const KeyCode control = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(m_display, XK_Shift_L);
        const KeyCode altKey = XKeysymToKeycode(m_display, XK_Alt_L);
        if (alt) XTestFakeKeyEvent(m_display, altKey, True, CurrentTime);
        if (ctrl) XTestFakeKeyEvent(m_display, control, True, CurrentTime);
        if (shift) XTestFakeKeyEvent(m_display, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift) XTestFakeKeyEvent(m_display, shiftKey, False, CurrentTime);
        if (ctrl) XTestFakeKeyEvent(m_display, control, False, CurrentTime);
        if (alt) XTestFakeKeyEvent(m_display, altKey, False, CurrentTime);
        XSync(m_display, False);
    }
    // Each character of plain ASCII text.
    void TypeText(const std::string& text) {
        for (char c : text) Type(static_cast<KeySym>(static_cast<unsigned char>(c)));
    }
    // The name of the window that holds the keyboard focus (for messages).
    std::string FocusName() {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(m_display, &w, &revert);
        if (w == None) return "none";
        if (w == PointerRoot) return "pointer-root";
        char* name = nullptr;
        std::string text = std::to_string(w);
        if (XFetchName(m_display, w, &name) && name) {
            text += " " + std::string(name);
            XFree(name);
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, w, &root, &parent, &children, &count)) {
            if (children) XFree(children);
            text += " parent " + std::to_string(parent);
            if (XFetchName(m_display, parent, &name) && name) {
                text += " " + std::string(name);
                XFree(name);
            }
        }
        const int grab = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync,
                                       CurrentTime);
        if (grab == GrabSuccess) XUngrabKeyboard(m_display, CurrentTime);
        text += grab == AlreadyGrabbed ? " keyboard grabbed by another client" : "";
        return text;
    }
    // A Unicode character by its keysym (0x1000000 + code point).
    void TypeUnicode(unsigned codePoint) { Type(0x1000000u + codePoint); }

    // The pointer moved to (`x`, `y`) on the screen and the left button
    // pressed and released there, as a person clicks.
    void Click(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XSync(m_display, False);
    }

    // The pointer moved to (`x`, `y`) on the screen and the wheel turned a
    // notch, down (towards the user) or up.
    void Wheel(int x, int y, bool down) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
        const unsigned button = down ? 5 : 4;
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }

    // The pointer moved to (`x`, `y`) on the screen; with the left button
    // pressed in between, a drag.
    void MovePointer(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        XSync(m_display, False);
    }
    void PressButton(bool down) {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }

    // The actions the window manager offers on the top-level window
    // `window` (_NET_WM_ALLOWED_ACTIONS, as a pager reads them), their
    // atoms' names: "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE"...
    std::vector<std::string> AllowedActions(unsigned long window) {
        std::vector<std::string> names;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, static_cast<Window>(window),
                               XInternAtom(m_display, "_NET_WM_ALLOWED_ACTIONS", False), 0, 64, False, XA_ATOM,
                               &type, &format, &count, &after, &data) != Success)
            return names;
        if (data && format == 32) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                char* name = XGetAtomName(m_display, atoms[i]);
                if (name) names.emplace_back(name);
                if (name) XFree(name);
            }
        }
        if (data) XFree(data);
        return names;
    }

    // Asks the window manager to give the top-level window `window` a
    // client area of `width` x `height`, as a pager does
    // (_NET_MOVERESIZE_WINDOW to the root window).
    void ResizeByWindowManager(unsigned long window, int width, int height) {
        // Width and height given (bits 10 and 11), asked by a pager (2 in
        // bits 12 and 13), the window's own gravity.
        AskWindowManager(window, "_NET_MOVERESIZE_WINDOW", {1L << 10 | 1L << 11 | 2L << 12, 0, 0, width, height});
    }

    // Asks the window manager to maximise `window` both ways, or to give it
    // back its size (_NET_WM_STATE to the root window, as a pager does).
    void MaximizeByWindowManager(unsigned long window, bool maximize) {
        AskWindowManager(window, "_NET_WM_STATE",
                         {maximize ? 1 : 0,  // add or remove
                          static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                          static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
    }

    // The size of `window` as the X server has it now.
    std::pair<int, int> WindowSize(unsigned long window) {
        ::Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(m_display, static_cast<Window>(window), &root, &x, &y, &width, &height, &border, &depth))
            return {0, 0};
        return {int(width), int(height)};
    }

    // Asks the window manager to make the top-level window `window` the
    // active one, as a pager or task bar does (_NET_ACTIVE_WINDOW to the
    // root window).
    void ActivateByWindowManager(unsigned long window) {
        AskWindowManager(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});  // from a pager
    }

    // Whether the keyboard's focus is in `window` or one of its children.
    bool KeysGoTo(unsigned long window) {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(m_display, &w, &revert);
        while (w != None && w != PointerRoot) {
            if (w == static_cast<Window>(window)) return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, w, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            w = parent;
        }
        return false;
    }

    // Asks the window manager to close the top-level window `window` as a
    // pager or task bar does (_NET_CLOSE_WINDOW to the root window); the
    // manager sends the window its WM_DELETE_WINDOW.
    void CloseByWindowManager(unsigned long window) {
        AskWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0});  // from a pager
    }

    // The WM_DELETE_WINDOW message a window manager sends to close
    // `window`, sent to it directly (as a manager that ignores the window's
    // wish for no close box does).
    void SendDeleteWindow(unsigned long window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = static_cast<Window>(window);
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, static_cast<Window>(window), False, NoEventMask, &e);
        XSync(m_display, False);
    }

private:
    // A request about the top-level window `window` to the window manager,
    // sent to the root window as a pager or task bar sends it.
    void AskWindowManager(unsigned long window, const char* request, const std::array<long, 5>& data) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = static_cast<Window>(window);
        e.xclient.message_type = XInternAtom(m_display, request, False);
        e.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
        XSendEvent(m_display, DefaultRootWindow(m_display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(m_display, False);
    }

    // Puts `sym` on a keycode that carries nothing.
    KeyCode Remap(KeySym sym) {
        if (!m_spare) {
            int low = 0, high = 0;
            XDisplayKeycodes(m_display, &low, &high);
            int per = 0;
            KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(low), high - low + 1, &per);
            for (int k = high; k >= low && !m_spare; --k) {
                bool empty = true;
                for (int j = 0; j < per; ++j) empty = empty && map[(k - low) * per + j] == NoSymbol;
                if (empty) m_spare = static_cast<KeyCode>(k);
            }
            XFree(map);
            if (!m_spare) return 0;
        }
        XChangeKeyboardMapping(m_display, m_spare, 1, &sym, 1);
        XSync(m_display, False);
        // The toolkit reads the new map when the server tells it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return m_spare;
    }

    Display* m_display;
    KeyCode m_spare = 0;
};

// A window manager (openbox) on the test's display, stopped when this goes.
// Running() is false when none could start (the package is missing).
class WindowManager {
public:
    WindowManager() {
        if (!getenv("DISPLAY")) return;
        m_pid = fork();
        if (m_pid == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid < 0) return;
        // Running once it owns the screen's window-manager selection.
        Display* d = XOpenDisplay(nullptr);
        if (!d) return;
        const Atom selection = XInternAtom(d, "WM_S0", False);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_running && std::chrono::steady_clock::now() < limit) {
            m_running = XGetSelectionOwner(d, selection) != None;
            int status = 0;
            if (!m_running && waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            if (!m_running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(d);
    }
    ~WindowManager() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool Running() const { return m_running; }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

} // namespace orvix::test

// Xlib's macros with everyday names would break what is included after.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Always
#undef Success
