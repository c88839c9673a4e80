// The framework's window system (its X connection) comes with its X headers switched on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/linux/HostKeyboardFocus.h"

#include "plugin/FrameworkVersion.h"
#include "ui/linux/XErrorContainment.h"

// The framework's call that runs its handler of a file descriptor, as a host's loop does. The
// header is internal to the framework.
static_assert(talvo::frameworkIs(7, 0, 5),
              "ui/linux/HostKeyboardFocus.cpp includes the framework's internal header "
              "juce_events/native/juce_linux_EventLoopInternal.h and calls "
              "juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd with the descriptor of the "
              "framework's X connection (HostKeyboardFocus::handleEventsReadAhead), as JUCE 7.0.5's "
              "VST3 client does when a host's loop finds that descriptor readable. Re-check that the "
              "header and the call still exist, that the call still runs the handler that reads "
              "every X event queued on that connection, and that the VST3 client still leaves those "
              "events to the host's loop; then name the new version here.");
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace talvo::ui
{

// The process's own connection to the X server, shared by its editors.
struct HostKeyboardFocus::Connection
{
    Connection()
    {
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        // A window the host destroyed a moment ago makes requests fail; those errors must not
        // reach the handler the host installed, which may end the process.
        containOwnConnectionXErrors(display);

        wmState = XInternAtom(display, "WM_STATE", False);
        wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
        wmTakeFocus = XInternAtom(display, "WM_TAKE_FOCUS", False);
        clockProperty = XInternAtom(display, "_TALVO_CLOCK", False);

        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        clock = XCreateWindow(display, DefaultRootWindow(display), -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                              nullptr /* the parent's visual */, CWEventMask, &attributes);
    }

    ~Connection()
    {
        if (display == nullptr)
            return;
        XDestroyWindow(display, clock);
        XSync(display, False); // its last errors come in here, still ignored
        endOwnConnectionXErrors(display);
        XCloseDisplay(display);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static std::shared_ptr<Connection> shared()
    {
        static std::weak_ptr<Connection> current;
        auto connection = current.lock();
        if (connection == nullptr)
        {
            connection = std::make_shared<Connection>();
            current = connection;
        }
        return connection;
    }

    // The server's time now: the time stamp of a property change on a window of ours, as the
    // inter-client conventions get one.
    Time now()
    {
        XChangeProperty(display, clock, clockProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display, clock, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // A time stamp later than the server's time at the call: the server's clock has moved on
    // by at least a millisecond.
    Time later()
    {
        const Time start = now();
        Time time = now();
        // A few milliseconds at most; a server whose clock stands still gets the newest time.
        for (int i = 0; time == start && i < 200; ++i)
        {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            time = now();
        }
        return time == start ? CurrentTime : time;
    }

    // The window and its ancestors up to (without) the root window, the window first.
    std::vector<Window> lineage(Window window)
    {
        std::vector<Window> windows;
        const Window root = DefaultRootWindow(display);
        while (window != 0 && window != root && windows.size() < 64)
        {
            windows.push_back(window);
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                break;
            if (children != nullptr)
                XFree(children);
            window = parent;
        }
        return windows;
    }

    bool hasProperty(Window window, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                                              &items, &after, &data) == Success
                           && type != None;
        if (data != nullptr)
            XFree(data);
        return found;
    }

    bool takesFocusItself(Window window)
    {
        Atom* protocols = nullptr;
        int count = 0;
        bool found = false;
        if (XGetWMProtocols(display, window, &protocols, &count))
        {
            for (int i = 0; i < count; ++i)
                found = found || protocols[i] == wmTakeFocus;
            XFree(protocols);
        }
        return found;
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
    }

    Display* display = nullptr;
    Window clock = 0;
    Atom wmState = 0, wmProtocols = 0, wmTakeFocus = 0, clockProperty = 0;
};

namespace
{

// The editor whose window a mouse press reached last, of all the editors in the process.
const HostKeyboardFocus* lastPressed = nullptr;

// A popup menu's window (a choice box's list is one): the framework shows it as a temporary
// window on the desktop.
bool isMenuWindow(const juce::ComponentPeer& peer)
{
    return (peer.getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0;
}

// Whether a choice box inside the component has its list open, or about to open: the box
// counts its list as shown from the press (or the release) that opens it, and the framework
// shows the list later, from the message queue, until the list's end has been handled.
bool hasChoiceBoxListActive(const juce::Component& component)
{
    for (const auto* child : component.getChildren())
    {
        if (const auto* box = dynamic_cast<const juce::ComboBox*>(child); box != nullptr && box->isPopupActive())
            return true;
        if (hasChoiceBoxListActive(*child))
            return true;
    }
    return false;
}

} // namespace

HostKeyboardFocus::HostKeyboardFocus(juce::Component& editorComponent) : editor(editorComponent) {}

HostKeyboardFocus::~HostKeyboardFocus()
{
    if (lastPressed == this)
        lastPressed = nullptr;
}

HostKeyboardFocus::OpenModal HostKeyboardFocus::openModal(std::vector<unsigned long>* found) const
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    auto open = OpenModal::none;
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
    {
        const auto* component = modal.getModalComponent(i);
        if (component == nullptr)
            continue;
        auto* peer = component->getPeer();
        const bool menuOrEditor = (peer != nullptr && component->isOnDesktop() && isMenuWindow(*peer))
                                  || editor.isParentOf(component);
        if (menuOrEditor)
        {
            if (open == OpenModal::none)
                open = OpenModal::menus;
            continue;
        }
        open = OpenModal::otherWindow;
        if (found == nullptr)
            break;
        const auto window = peer != nullptr ? reinterpret_cast<Window>(peer->getNativeHandle()) : Window{0};
        if (window != 0 && std::find(found->begin(), found->end(), window) == found->end())
            found->push_back(window);
    }
    return open;
}

bool HostKeyboardFocus::wantsKeys() const
{
    if (editor.hasKeyboardFocus(true))
        return true;
    // A choice box's list wants the keys from the press that opens it on. The framework takes
    // the X focus for the press, and the host's (or the window manager's) answer to it may
    // move it away again before the list opens; the framework, which looks at the focus about
    // every 50 ms while a list is open, then finds its window without the focus and closes the
    // list, unless the editor has taken the focus afresh in between. A release handled before
    // the list has opened must not hand the focus back either.
    if (hasChoiceBoxListActive(editor))
        return true;
    // A popup menu opens from a press in the editor; the menus of another editor do not count.
    return mayHoldFocus && openModal() == OpenModal::menus;
}

bool HostKeyboardFocus::leavesFocusAlone()
{
    if (openModal(&otherWindows) == OpenModal::otherWindow)
    {
        otherWindowOpen = true;
        return true;
    }
    if (!otherWindowOpen)
        return false;

    // The window has closed, and keeps the focus until the framework has taken it off the
    // screen.
    if (openDisplay() != nullptr)
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection->display, &focus, &revert);
        const auto focusLineage = connection->lineage(focus);
        for (const auto window : otherWindows)
            if (std::find(focusLineage.begin(), focusLineage.end(), window) != focusLineage.end())
                return true;
    }
    otherWindowOpen = false;
    otherWindows.clear();

    // A window manager has given the focus to the window that had it before; without one, it
    // has fallen back to the root window, and the editor whose press led to the window hands
    // it to its host again.
    if (lastPressed == this)
        mayHoldFocus = true;
    return false;
}

void HostKeyboardFocus::pressed()
{
    lastPressed = this;
    if (leavesFocusAlone())
        return;
    mayHoldFocus = true;
    if (wantsKeys())
        take();
}

void HostKeyboardFocus::update()
{
    if (leavesFocusAlone())
        return;
    if (wantsKeys())
        take();
    else if (mayHoldFocus)
    {
        giveBack();
        mayHoldFocus = false;
    }
}

void HostKeyboardFocus::poll()
{
    handleEventsReadAhead();

    if (leavesFocusAlone())
        return;

    if (wantsKeys())
    {
        if (!holdsFocus())
            take();
    }
    // While the button is still down the click may yet open a menu: its release decides.
    else if (mayHoldFocus && !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        giveBack();
        mayHoldFocus = false;
    }
}

void HostKeyboardFocus::handleEventsReadAhead()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    int queued = 0;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        queued = XEventsQueued(display, QueuedAlready);
    }
    // The framework's own handler of its connection reads every queued event, as it does when
    // the host's loop finds the connection readable.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(ConnectionNumber(display));
}

Display* HostKeyboardFocus::openDisplay()
{
    if (connection == nullptr)
        connection = Connection::shared();
    return connection->display;
}

unsigned long HostKeyboardFocus::editorWindow()
{
    auto* peer = editor.getPeer();
    if (peer == nullptr || openDisplay() == nullptr)
        return 0;
    return reinterpret_cast<Window>(peer->getNativeHandle());
}

bool HostKeyboardFocus::holdsFocus()
{
    const Window own = editorWindow();
    if (own == 0)
        return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection->display, &focus, &revert);
    const auto windows = connection->lineage(focus);
    return std::find(windows.begin(), windows.end(), own) != windows.end();
}

void HostKeyboardFocus::take()
{
    const Window own = editorWindow();
    if (own == 0)
        return;
    auto* display = connection->display;

    // A focus change stamped later than anything before it: the host's or the window
    // manager's answer to the press that opened the field or menu, and the editor's own
    // hand-back at the end of an earlier click, carry older time stamps and no longer apply.
    // The server counts milliseconds and a request stamped with the time of the last change
    // still applies, so the stamp waits for the server's clock to move on.
    if (connection->isViewable(own))
        XSetInputFocus(display, own, RevertToParent, connection->later());
    XSync(display, False); // the server has taken the request before the editor goes on
    mayHoldFocus = true;
}

void HostKeyboardFocus::giveBack()
{
    const Window own = editorWindow();
    if (own == 0)
        return;
    auto* display = connection->display;

    // Only a focus the editor took goes back: on the editor's window, on a popup menu's
    // window (a menu that has closed), or fallen back to the root window when such a window
    // went. A focus elsewhere is the host's, another program's, or on a window of the process
    // that is not the editor's (another editor, a dialog), and stays there.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    bool ours = focus == None || focus == PointerRoot || focus == root;
    if (!ours)
    {
        const auto focusLineage = connection->lineage(focus);
        for (int i = 0; i < juce::ComponentPeer::getNumPeers() && !ours; ++i)
        {
            auto* peer = juce::ComponentPeer::getPeer(i);
            if (peer == editor.getPeer() || isMenuWindow(*peer))
            {
                const auto window = reinterpret_cast<Window>(peer->getNativeHandle());
                ours = std::find(focusLineage.begin(), focusLineage.end(), window) != focusLineage.end();
            }
        }
    }
    if (!ours)
        return;

    // The host's top-level window: the nearest ancestor a window manager manages (it carries
    // WM_STATE), or without one the ancestor just below the root window. An editor window that
    // is itself a top-level window has no host to give the focus to.
    const auto ownLineage = connection->lineage(own);
    if (ownLineage.size() < 2)
        return;
    Window topLevel = ownLineage.back();
    for (size_t i = 1; i < ownLineage.size(); ++i)
        if (connection->hasProperty(ownLineage[i], connection->wmState))
        {
            topLevel = ownLineage[i];
            break;
        }

    // A host that places the focus itself within its window (WM_TAKE_FOCUS) is asked to, as
    // a window manager asks it when it activates the window; any other gets the focus on its
    // top-level window.
    const Time time = connection->now();
    if (connection->takesFocusItself(topLevel))
    {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = topLevel;
        message.xclient.message_type = connection->wmProtocols;
        message.xclient.format = 32;
        message.xclient.data.l[0] = static_cast<long>(connection->wmTakeFocus);
        message.xclient.data.l[1] = static_cast<long>(time);
        XSendEvent(display, topLevel, False, NoEventMask, &message);
    }
    else if (connection->isViewable(topLevel))
    {
        XSetInputFocus(display, topLevel, RevertToParent, time);
    }
    XSync(display, False);
}

} // namespace talvo::ui
