// The editor's keyboard as a host that embeds it gives it keys. The small host embeds the
// editor the way an XEmbed embedder does (a toolkit's socket): a top-level window of its own
// with a small focus window that holds the X keyboard focus while the host is active, and a
// socket window the view is attached to; it tells the client window it is embedded, active
// and focused with XEmbed messages, and it forwards the keys its focus window receives to the
// client window with XSendEvent, except its own shortcut (space, the transport), which it
// keeps. The test drives the editor with real X input (XTest): pointer moves, clicks, drags
// and keys go where the X server sends them, to the host's focus window or to whichever
// window took the focus.
//
// What must hold: a text field that opens (the preset name on SAVE, a knob's typed value on
// a double click) takes the keys until it closes; Return commits it, Escape cancels it, a
// click elsewhere ends it; a knob's field reads the number in the unit the knob shows, leaves
// the value as it was when confirmed untouched and when its text is no number; no button,
// knob or tab reacts to Return or space, so no key loads
// or saves a preset by itself; keys the editor does not use reach the host; Escape closes
// the MIDI-learn menu, also after an earlier menu choice made with the mouse.

#include <gtest/gtest.h>

#include "tests/host/X11Host.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>

namespace
{

using namespace talvo::test::x11host;

// The host's own strip above the editor: a click there is a click in the host.
constexpr int hostStripHeight = 40;

// Points of the editor, in editor coordinates.
struct Point
{
    int x, y;
};
constexpr Point cutoffKnob { 76, 304 };      // the VCF CUTOFF knob's centre
constexpr Point resonanceKnob { 172, 304 };  // the VCF RESO knob's centre
constexpr Point saveKey { 1103, 22 };        // SAVE in the preset bar
constexpr Point previousKey { 669, 22 };     // "<" in the preset bar
constexpr Point syncSwitch { 655, 149 };     // the SYNC switch
constexpr Point setATab { 764, 67 };         // SET A
constexpr Point waveBox { 260, 137 };        // the VCO1 waveform's choice box
constexpr Point emptyBackground { 700, 240 }; // the background between sections
constexpr Point hostStrip { 300, -20 };      // the host's own strip, above the editor

// XEmbed messages (the embedder's side of the protocol).
enum XEmbedMessage : long
{
    embeddedNotify = 0,
    windowActivate = 1,
    focusIn = 4,
    focusOut = 5,
};
constexpr long xembedFocusCurrent = 0;

// What the host hears from the controller: every parameter change the editor makes.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue) override
    {
        edited.push_back(id);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid))
        {
            *object = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    std::vector<Vst::ParamID> edited;
};

// A window manager on the virtual display, for the life of a test: it frames and focuses
// the host's top-level window as a desktop does.
class WindowManager
{
public:
    WindowManager(Display* display, const std::string& displayName)
        : program(arguments, [&] { ::setenv("DISPLAY", displayName.c_str(), 1); })
    {
        // It runs once it names its check window on the root window.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; i < 200 && program.started() && !running; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                   &items, &after, &data) == Success && data != nullptr)
            {
                running = items == 1;
                XFree(data);
            }
            if (!running)
                std::this_thread::sleep_for(milliseconds(50));
        }
    }

    bool running = false;

private:
    static constexpr const char* arguments[] = { "openbox", "--sm-disable", nullptr };
    ChildProgram program;
};

class HostedKeyboard : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        display = server.connectHost();
        ASSERT_NE(display, nullptr) << "no virtual X display: Xvfb did not start (scripts/install-deps.sh installs it)";
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) << "the X server has no XTest";
        if (GetParam())
        {
            windowManager = std::make_unique<WindowManager>(display, server.displayName());
            ASSERT_TRUE(windowManager->running) << "the window manager did not start (scripts/install-deps.sh installs openbox)";
        }
        xembedAtom = XInternAtom(display, "_XEMBED", False);
        frame = std::make_unique<SharedRunLoopFrame>(display);

        module = std::make_unique<Module>(TALVO_VST3_MODULE);
        ASSERT_NE(module->factory, nullptr) << module->error;
        instance = std::make_unique<Instance>(*module->factory, &hostApplication);
        ASSERT_TRUE(instance->ready());
        instance->controller->setComponentHandler(&handler);

        ASSERT_NO_FATAL_FAILURE(openEditor());
    }

    void TearDown() override
    {
        closeEditor();
        instance.reset();
        module.reset();
        frame.reset();
        windowManager.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    // The host's window: a top-level with the host's strip on top, the host's focus window
    // and the socket the view is embedded in. The host is the active window: its focus
    // window holds the keyboard focus.
    void openEditor()
    {
        view = instance->controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        width = size.getWidth();
        height = size.getHeight();

        const Window root = DefaultRootWindow(display);
        topLevel = XCreateSimpleWindow(display, root, 0, 0, (unsigned)width, (unsigned)(height + hostStripHeight), 0, 0,
                                       0x202020);
        XSelectInput(display, topLevel, KeyPressMask | KeyReleaseMask | ButtonPressMask | FocusChangeMask);
        // As toolkits do, the host asks a window manager to let it place the focus itself.
        protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
        takeFocusAtom = XInternAtom(display, "WM_TAKE_FOCUS", False);
        Atom protocols[] = { takeFocusAtom, XInternAtom(display, "WM_DELETE_WINDOW", False) };
        XSetWMProtocols(display, topLevel, protocols, 2);
        XSetWindowAttributes attributes {};
        attributes.event_mask = KeyPressMask | KeyReleaseMask | FocusChangeMask;
        focusWindow = XCreateWindow(display, topLevel, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                                    &attributes);
        socket = XCreateSimpleWindow(display, topLevel, 0, hostStripHeight, (unsigned)width, (unsigned)height, 0, 0, 0);
        XSelectInput(display, socket, KeyPressMask | KeyReleaseMask | SubstructureNotifyMask);
        XMapWindow(display, focusWindow);
        XMapWindow(display, socket);
        XMapWindow(display, topLevel);
        XSync(display, False);
        if (windowManager != nullptr)
            ASSERT_TRUE(waitUntilViewable(topLevel)) << "the window manager did not map the host's window";
        activateHost();

        frame->setParentWindow(view, socket);
        ASSERT_EQ(view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(socket), kPlatformTypeX11EmbedWindowID), kResultTrue);

        Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned count = 0;
        XSync(display, False);
        ASSERT_TRUE(XQueryTree(display, socket, &rootReturn, &parentReturn, &children, &count));
        if (count > 0)
            client = children[count - 1];
        if (children != nullptr)
            XFree(children);
        ASSERT_NE(client, 0u) << "the view made no window in the socket";

        sendXEmbed(embeddedNotify, 0, (long)socket);
        sendXEmbed(windowActivate);
        sendXEmbed(focusIn, xembedFocusCurrent);

        ASSERT_TRUE(runUntil([&] { return editorHasDrawn(); }, milliseconds(10000))) << "the editor did not draw";
        runFor(milliseconds(300));
        windowsBefore = openMenus();
    }

    // The host closes the editor and destroys the view; its own window stays.
    void closeView()
    {
        if (view == nullptr)
            return;
        view->removed();
        view->setFrame(nullptr);
        frame->forgetView(view);
        view->release();
        view = nullptr;
    }

    // The host closes the editor and then its own window.
    void closeEditor()
    {
        closeView();
        if (topLevel != 0)
            XDestroyWindow(display, topLevel);
        topLevel = focusWindow = socket = client = 0;
        if (display != nullptr)
            XSync(display, False);
    }

    bool waitUntilViewable(Window window)
    {
        for (int i = 0; i < 200; ++i)
        {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
                return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    // What the host does when it becomes the active window, and when the user clicks in its
    // own part of the window: its focus window takes the keyboard focus.
    void activateHost()
    {
        XSetInputFocus(display, focusWindow, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    void sendXEmbed(long message, long detail = 0, long data1 = 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = xembedAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        event.xclient.data.l[3] = data1;
        event.xclient.data.l[4] = 0;
        XSendEvent(display, client, False, NoEventMask, &event);
        XSync(display, False);
    }

    // The host's own event handling: its shortcut key is its own, every other key its focus
    // window receives goes on to the embedded client, as a socket forwards it. Keys that
    // arrive at the host's windows from anywhere are recorded.
    void handleHostEvents()
    {
        while (XPending(display) > 0)
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease)
            {
                const KeySym symbol = XLookupKeysym(&event.xkey, 0);
                if (event.type == KeyPress)
                    hostKeys.push_back(symbol);
                if (event.xkey.window == focusWindow && symbol != XK_space)
                {
                    XEvent forwarded = event;
                    forwarded.xkey.window = client;
                    forwarded.xkey.subwindow = None;
                    XSendEvent(display, client, False, event.type == KeyPress ? KeyPressMask : KeyReleaseMask, &forwarded);
                    XFlush(display);
                }
            }
            else if (event.type == ClientMessage && event.xclient.message_type == protocolsAtom
                     && (Atom)event.xclient.data.l[0] == takeFocusAtom)
            {
                // The window manager activates the host.
                XSetInputFocus(display, focusWindow, RevertToParent, (Time)event.xclient.data.l[1]);
                XFlush(display);
            }
            else if (event.type == ButtonPress && event.xbutton.window == topLevel)
            {
                // A click in the host's own strip: the host takes the focus back.
                activateHost();
                sendXEmbed(focusOut);
            }
        }
    }

    void runFor(milliseconds duration)
    {
        runUntil([] { return false; }, duration);
    }

    // Runs the host's loop until the condition holds; false when it did not within the time.
    bool runUntil(const std::function<bool()>& condition, milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        for (;;)
        {
            handleHostEvents();
            if (condition())
                return true;
            if (Clock::now() >= end)
                return false;
            frame->run(milliseconds(5));
        }
    }

    bool editorHasDrawn()
    {
        XImage* image = XGetImage(display, socket, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
        if (image == nullptr)
            return false;
        const unsigned long first = XGetPixel(image, width / 2, height / 2);
        bool varied = false;
        for (int y = 0; y < height && !varied; y += 7)
            for (int x = 0; x < width && !varied; x += 7)
                varied = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        return varied;
    }

    // Whether the host holds the X keyboard focus: its focus window, its top-level window or
    // its socket has it, and no window of the embedded editor.
    bool hostHasTheFocus()
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus != 0 && (focus == focusWindow || focus == topLevel || focus == socket);
    }

    // Runs the host's loop until the focus is the host's again, as it must be once nothing in
    // the editor wants keys: the editor hands it back when it notices (a closed list on its
    // next poll), and the host takes it when its loop handles the request. A key pressed
    // before then goes to the editor, however long a fixed wait has been.
    bool hostGetsTheFocusBack() { return runUntil([&] { return hostHasTheFocus(); }, milliseconds(5000)); }

    // ---- Real input -----------------------------------------------------------------------

    // Where a point of the editor lies on the screen (a window manager places the host's
    // window where it likes).
    Point onScreen(Point p)
    {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, socket, DefaultRootWindow(display), p.x, p.y, &x, &y, &child);
        return { x, y };
    }

    void moveTo(Point p)
    {
        const Point screen = onScreen(p);
        XTestFakeMotionEvent(display, DefaultScreen(display), screen.x, screen.y, CurrentTime);
        XFlush(display);
        runFor(milliseconds(30));
    }

    void press(unsigned button) { XTestFakeButtonEvent(display, button, True, CurrentTime); XFlush(display); }
    void release(unsigned button) { XTestFakeButtonEvent(display, button, False, CurrentTime); XFlush(display); }

    void click(Point p, unsigned button = Button1)
    {
        moveTo(p);
        press(button);
        runFor(milliseconds(40));
        release(button);
        runFor(milliseconds(150));
    }

    void doubleClick(Point p)
    {
        moveTo(p);
        for (int i = 0; i < 2; ++i)
        {
            press(Button1);
            release(Button1);
        }
        runFor(milliseconds(300));
    }

    // Drags vertically by the given pixels (negative: upwards), in small steps.
    void drag(Point from, int dy)
    {
        moveTo(from);
        press(Button1);
        runFor(milliseconds(30));
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
        {
            const Point screen = onScreen({ from.x, from.y + dy * i / steps });
            XTestFakeMotionEvent(display, DefaultScreen(display), screen.x, screen.y, CurrentTime);
            XFlush(display);
            runFor(milliseconds(15));
        }
        release(Button1);
        runFor(milliseconds(150));
    }

    void key(KeySym symbol, bool shifted = false)
    {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        ASSERT_NE(code, 0) << "no key for keysym " << symbol;
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XFlush(display);
        runFor(milliseconds(40));
    }

    void type(const std::string& text)
    {
        for (const char c : text)
        {
            const KeySym symbol = (KeySym)(unsigned char)c;
            const KeyCode code = XKeysymToKeycode(display, symbol);
            ASSERT_NE(code, 0) << "no key for " << c;
            ASSERT_NO_FATAL_FAILURE(key(symbol, XkbKeycodeToKeysym(display, code, 0, 0) != symbol));
        }
    }

    // ---- What the host sees -------------------------------------------------------------

    Vst::ParamID parameterTitled(const char* title)
    {
        for (int32 i = 0; i < instance->controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (instance->controller->getParameterInfo(i, info) != kResultOk)
                continue;
            std::string text;
            for (int c = 0; c < 128 && info.title[c] != 0; ++c)
                text += (char)info.title[c];
            if (text == title)
                return info.id;
        }
        ADD_FAILURE() << "no parameter titled " << title;
        return 0;
    }

    double valueOf(Vst::ParamID id) { return instance->controller->getParamNormalized(id); }

    // The normalised value the parameter itself gives a typed text.
    double valueForText(Vst::ParamID id, const char* text)
    {
        Vst::String128 string {};
        for (int i = 0; text[i] != 0 && i < 127; ++i)
            string[i] = (Vst::TChar)text[i];
        Vst::ParamValue value = -1.0;
        EXPECT_EQ(instance->controller->getParamValueByString(id, string, value), kResultOk);
        return value;
    }

    static std::filesystem::path presetFile(const std::string& name)
    {
        return std::filesystem::path(std::getenv("HOME")) / ".config" / "Brevindor" / "TALVO" / "Presets" / (name + ".xml");
    }

    bool hostReceived(KeySym symbol, size_t since) const
    {
        return std::find(hostKeys.begin() + (long)std::min(since, hostKeys.size()), hostKeys.end(), symbol) != hostKeys.end();
    }

    // The popup menus open on the screen: mapped top-level windows that no window manager
    // manages.
    std::vector<Window> openMenus()
    {
        std::vector<Window> menus;
        Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &rootReturn, &parentReturn, &children, &count))
        {
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                if (std::find(windowsBefore.begin(), windowsBefore.end(), children[i]) == windowsBefore.end()
                    && XGetWindowAttributes(display, children[i], &attributes)
                    && attributes.map_state == IsViewable && attributes.override_redirect)
                    menus.push_back(children[i]);
            }
            XFree(children);
        }
        return menus;
    }

    // The bounds of an open menu on the screen.
    bool menuBounds(Window menu, int& x, int& y, int& w, int& h)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, menu, &attributes))
            return false;
        x = attributes.x;
        y = attributes.y;
        w = attributes.width;
        h = attributes.height;
        return true;
    }

    VirtualDisplay server;
    Display* display = nullptr;
    std::unique_ptr<WindowManager> windowManager;
    Atom xembedAtom = 0, protocolsAtom = 0, takeFocusAtom = 0;
    HostApplication hostApplication;
    ComponentHandler handler;
    std::unique_ptr<SharedRunLoopFrame> frame;
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instance;
    IPlugView* view = nullptr;
    int width = 0, height = 0;
    Window topLevel = 0, focusWindow = 0, socket = 0, client = 0;
    std::vector<KeySym> hostKeys;
    std::vector<Window> windowsBefore; // the screen's windows once the editor is open
};

TEST_P(HostedKeyboard, SavesThePresetUnderTheTypedNameAfterEarlierClicksWithoutLoadingAnother)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    click(emptyBackground);
    const double before = valueOf(cutoff);
    drag(cutoffKnob, -60);
    const double dragged = valueOf(cutoff);
    ASSERT_GT(dragged, before + 0.05) << "the drag did not turn CUTOFF";

    click(saveKey);
    type("My Kick");
    key(XK_Return);
    handler.edited.clear();

    EXPECT_TRUE(runUntil([] { return std::filesystem::exists(presetFile("My Kick")); }, milliseconds(5000)))
        << "no preset file was written under the typed name";
    runFor(milliseconds(300));
    EXPECT_DOUBLE_EQ(valueOf(cutoff), dragged) << "CUTOFF changed: another preset was loaded";
    EXPECT_TRUE(handler.edited.empty()) << handler.edited.size() << " parameters changed after Return";
}

TEST_P(HostedKeyboard, TypedKnobValueReachesTheParameterOnReturn)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    click(syncSwitch); // an earlier click on a switch
    doubleClick(cutoffKnob);
    type("500");
    key(XK_Return);
    const double expected = valueForText(cutoff, "500");
    EXPECT_TRUE(runUntil([&] { return std::abs(valueOf(cutoff) - expected) < 1e-4; }, milliseconds(5000)))
        << "CUTOFF is " << valueOf(cutoff) << ", the typed 500 gives " << expected;
}

TEST_P(HostedKeyboard, TheResonanceKnobsFieldTakesThePercentageItShows)
{
    // RESO shows percent: 35 and "40 %" are 35 % and 40 %, not a resonance clamped to full.
    const auto resonance = parameterTitled("VCF Resonance");
    const std::pair<const char*, double> typings[] = { { "35", 0.35 }, { "40 %", 0.4 } };
    for (const auto& [typed, expected] : typings)
    {
        SCOPED_TRACE(typed);
        doubleClick(resonanceKnob);
        type(typed);
        key(XK_Return);
        EXPECT_TRUE(runUntil([&, expected = expected] { return std::abs(valueOf(resonance) - expected) < 1e-6; },
                             milliseconds(5000)))
            << "RESO is " << valueOf(resonance) << ", " << expected << " expected";
    }
}

TEST_P(HostedKeyboard, ReturnOnAnUntouchedKnobFieldLeavesTheValueAsItWas)
{
    // Formerly the field offered the value to one decimal: 75 % came back as 80 %, 33 % as 30 %.
    const auto resonance = parameterTitled("VCF Resonance");
    const auto cutoff = parameterTitled("VCF Cutoff");
    const auto hostSets = [&](double value) { instance->controller->setParamNormalized(resonance, value); };
    const std::vector<std::tuple<const char*, Point, std::function<void()>>> settings = {
        { "RESO set to 75 % by the host", resonanceKnob, [&] { hostSets(0.75); } },
        { "RESO set to 33 % by the host", resonanceKnob, [&] { hostSets(0.33); } },
        { "CUTOFF dragged", cutoffKnob, [&] { drag(cutoffKnob, -37); } },
    };
    for (const auto& [how, knob, set] : settings)
    {
        SCOPED_TRACE(how);
        const auto id = knob.x == resonanceKnob.x ? resonance : cutoff;
        const double start = valueOf(id);
        set();
        ASSERT_TRUE(runUntil([&] { return valueOf(id) != start; }, milliseconds(5000))) << "the value did not move";
        runFor(milliseconds(300));
        const double before = valueOf(id);
        handler.edited.clear();

        doubleClick(knob);
        key(XK_Return);
        runFor(milliseconds(300));
        EXPECT_EQ(valueOf(id), before) << "the untouched field moved the value";
        EXPECT_TRUE(handler.edited.empty()) << handler.edited.size() << " parameters changed";
    }
}

TEST_P(HostedKeyboard, TextThatIsNoNumberLeavesTheKnobAndUnitsAreRead)
{
    // "abc" formerly set CUTOFF to 20 Hz; "2k" is 2000 Hz.
    const auto cutoff = parameterTitled("VCF Cutoff");
    const double start = valueOf(cutoff);
    doubleClick(cutoffKnob);
    type("abc");
    key(XK_Return);
    runFor(milliseconds(300));
    EXPECT_EQ(valueOf(cutoff), start) << "the typo moved CUTOFF";

    doubleClick(cutoffKnob);
    type("2k");
    key(XK_Return);
    const double expected = valueForText(cutoff, "2000");
    EXPECT_TRUE(runUntil([&] { return std::abs(valueOf(cutoff) - expected) < 1e-6; }, milliseconds(5000)))
        << "CUTOFF is " << valueOf(cutoff) << ", 2000 Hz gives " << expected;
}

TEST_P(HostedKeyboard, EscapeCancelsAndAClickElsewhereEndsTheKnobField)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    const double start = valueOf(cutoff);

    doubleClick(cutoffKnob);
    type("900");
    key(XK_Escape);
    runFor(milliseconds(300));
    EXPECT_DOUBLE_EQ(valueOf(cutoff), start) << "Escape applied the typed value";

    // The field is closed: space now goes to the host.
    EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host after Escape";
    size_t mark = hostKeys.size();
    key(XK_space);
    EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
        << "space after Escape did not reach the host";

    doubleClick(cutoffKnob);
    type("700");
    click(emptyBackground);
    const double expected = valueForText(cutoff, "700");
    EXPECT_TRUE(runUntil([&] { return std::abs(valueOf(cutoff) - expected) < 1e-4; }, milliseconds(5000)))
        << "a click elsewhere did not apply the typed value: CUTOFF is " << valueOf(cutoff) << ", 700 gives " << expected << ", it was " << start;

    EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host after the click";
    mark = hostKeys.size();
    key(XK_space);
    EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
        << "space after the click did not reach the host";
}

TEST_P(HostedKeyboard, EscapeAndClicksElsewhereEndTheNameFieldWithoutSaving)
{
    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        { "Escape", [&] { key(XK_Escape); } },
        { "a click on the editor's background", [&] { click(emptyBackground); } },
        { "a click on a knob", [&] { click(resonanceKnob); } },
        { "a click in the host", [&] { click(hostStrip); } },
    };
    for (const auto& [how, end] : endings)
    {
        SCOPED_TRACE(how);
        const std::string name = std::string("Unsaved ") + how;
        click(saveKey);
        type("Gone");
        end();
        runFor(milliseconds(300));
        EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host";

        size_t mark = hostKeys.size();
        key(XK_Return);
        key(XK_space);
        EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
            << "space after the field closed did not reach the host";
        runFor(milliseconds(300));
        EXPECT_FALSE(std::filesystem::exists(presetFile("Gone"))) << "the field saved without Return";
    }
}

TEST_P(HostedKeyboard, ReturnAndSpaceAfterClicksLoadNothingAndSpaceReachesTheHost)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    const std::vector<std::pair<const char*, Point>> clicks = {
        { "the background", emptyBackground }, { "SYNC", syncSwitch },   { "SET A", setATab },
        { "a knob", resonanceKnob },           { "<", previousKey },
    };
    for (const auto& [what, where] : clicks)
    {
        SCOPED_TRACE(std::string("after a click on ") + what);
        click(where);
        runFor(milliseconds(200));
        EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host";
        const double value = valueOf(cutoff);
        handler.edited.clear();
        const size_t mark = hostKeys.size();

        key(XK_Return);
        key(XK_space);
        key(XK_Return);
        EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
            << "space did not reach the host";
        runFor(milliseconds(300));
        EXPECT_TRUE(handler.edited.empty()) << handler.edited.size() << " parameters changed on Return or space";
        EXPECT_DOUBLE_EQ(valueOf(cutoff), value);
    }
}

TEST_P(HostedKeyboard, EscapeClosesTheLearnMenuAfterAChoiceMadeWithTheMouse)
{
    ASSERT_TRUE(openMenus().empty());
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));

        // A choice with the mouse: the menu's middle row (learn, or cancel the learn).
        click(cutoffKnob, Button3);
        ASSERT_TRUE(runUntil([&] { return openMenus().size() == 1; }, milliseconds(5000))) << "the learn menu did not open (" << openMenus().size() << " menus)";
        runFor(milliseconds(400));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(menuBounds(openMenus().front(), x, y, w, h));
        XTestFakeMotionEvent(display, DefaultScreen(display), x + w / 2, y + h / 2, CurrentTime);
        XFlush(display);
        runFor(milliseconds(200));
        press(Button1);
        runFor(milliseconds(60));
        release(Button1);
        ASSERT_TRUE(runUntil([&] { return openMenus().empty(); }, milliseconds(5000))) << "the choice did not close the menu";
        runFor(milliseconds(200));

        // Then the menu again, closed with Escape.
        click(cutoffKnob, Button3);
        ASSERT_TRUE(runUntil([&] { return openMenus().size() == 1; }, milliseconds(5000))) << "the learn menu did not open (" << openMenus().size() << " menus)";
        runFor(milliseconds(300));
        key(XK_Escape);
        EXPECT_TRUE(runUntil([&] { return openMenus().empty(); }, milliseconds(3000))) << "Escape left the learn menu open";
        if (!openMenus().empty())
        {
            click(emptyBackground);
            runUntil([&] { return openMenus().empty(); }, milliseconds(3000));
        }
    }
}

TEST_P(HostedKeyboard, TheHostClosesTheEditorWhileAFieldTakesTheKeys)
{
    const std::vector<std::pair<const char*, std::function<void()>>> fields = {
        { "the preset name", [&] { click(saveKey); type("Closed"); } },
        { "a knob's value", [&] { doubleClick(cutoffKnob); type("700"); } },
    };
    for (const auto& [field, open] : fields)
    {
        SCOPED_TRACE(field);
        open();
        runFor(milliseconds(200));

        // The field ends with the editor, and the keys go to the host's window again.
        const size_t mark = hostKeys.size();
        closeView();
        runFor(milliseconds(300));
        EXPECT_FALSE(std::filesystem::exists(presetFile("Closed"))) << "closing the editor saved the preset";
        EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host";
        key(XK_space);
        EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
            << "space after the editor closed did not reach the host";

        closeEditor();
        ASSERT_NO_FATAL_FAILURE(openEditor());
    }
}

TEST_P(HostedKeyboard, AChoiceBoxListOpenedAfterAnotherClickTakesTheKeys)
{
    const auto wave = parameterTitled("VCO1 Waveform");
    Vst::ParameterInfo info {};
    for (int32 i = 0; i < instance->controller->getParameterCount(); ++i)
        if (instance->controller->getParameterInfo(i, info) == kResultOk && info.id == wave)
            break;
    ASSERT_GT(info.stepCount, 1);
    const double before = valueOf(wave);
    ASSERT_LT(before, 1.0 - 0.5 / info.stepCount) << "no next waveform";

    // An earlier click, whose focus went back to the host; then the list, which opens after
    // the press, and Down and Return choose the next waveform.
    click(emptyBackground);
    click(waveBox);
    ASSERT_TRUE(runUntil([&] { return openMenus().size() == 1; }, milliseconds(5000))) << "the list did not open";
    runFor(milliseconds(300));
    const size_t mark = hostKeys.size();
    key(XK_Down);
    key(XK_Return);
    EXPECT_TRUE(runUntil([&] { return openMenus().empty(); }, milliseconds(3000))) << "the list stayed open";
    EXPECT_FALSE(hostReceived(XK_Return, mark)) << "the host got the list's key";
    const double expected = before + 1.0 / info.stepCount;
    EXPECT_TRUE(runUntil([&] { return std::abs(valueOf(wave) - expected) < 1e-6; }, milliseconds(3000)))
        << "the waveform is " << valueOf(wave) << ", " << expected << " expected";

    // The list has closed: the focus goes back to the host, and the keys with it.
    EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host after the list closed";
    key(XK_space);
    EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
        << "space after the list closed did not reach the host";
}

INSTANTIATE_TEST_SUITE_P(Desktops, HostedKeyboard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "WithWindowManager" : "WithoutWindowManager"); });

// ---- The instrument's file dialogs --------------------------------------------------------
//
// The preset menu's "Export current..." and "Import..." open the system's file dialog (zenity
// or kdialog) where the framework finds one, and otherwise the framework's own, a window of
// the plug-in's process beside the host's: what must hold is that this window takes the keys
// as any application window does while the editor, embedded in the host, goes on working.
// These tests always get the framework's own dialog: while they run, the process's PATH names
// an empty folder, so the framework's search for a dialog program (`which`, done once and
// remembered) finds none; and each test checks that the dialog's window is this process's.

constexpr Point presetDisplay { 880, 22 }; // the preset display, whose press opens the preset menu
constexpr int presetMenuRowHeight = 22;    // the preset menu's rows
constexpr int presetMenuBorder = 2;        // the menu window's border around its rows

// The rows of the preset menu that open a dialog, counted from the menu's last row.
enum PresetMenuRow
{
    importRow = 0,        // "Import..."
    exportCurrentRow = 1, // "Export current..."
};

constexpr const char* exportTitle = "Export preset";
constexpr const char* importTitle = "Import preset";
constexpr const char* overwriteTitle = "File already exists"; // the framework's question before it replaces a file

class HostedFileDialog : public HostedKeyboard
{
protected:
    void SetUp() override
    {
        // The files earlier tests of the process wrote are gone (the user presets included).
        for (const auto& file : xmlFiles())
            std::filesystem::remove(file);
        std::filesystem::remove_all(elsewhere());
        std::filesystem::remove_all(presetFile("Any").parent_path());

        // The X server and the window manager start with the process's PATH.
        ASSERT_NO_FATAL_FAILURE(HostedKeyboard::SetUp());
        if (const char* path = std::getenv("PATH"))
            savedPath = path;
        std::string pattern = (std::filesystem::temp_directory_path() / "talvo-no-programs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        noPrograms = pattern;
        ::setenv("PATH", noPrograms.c_str(), 1);
    }

    void TearDown() override
    {
        if (!noPrograms.empty())
        {
            ::setenv("PATH", savedPath.c_str(), 1);
            std::filesystem::remove(noPrograms);
        }
        HostedKeyboard::TearDown();
    }

    static std::filesystem::path home() { return std::getenv("HOME"); }

    // A folder for files the tests import.
    static std::filesystem::path elsewhere() { return home() / "elsewhere"; }

    // Where the dialogs start: the documents folder where it exists, else the home folder.
    static std::filesystem::path dialogFolder()
    {
        const auto documents = home() / "Documents";
        return std::filesystem::is_directory(documents) ? documents : home();
    }

    // A click at a point of the screen (menus and dialogs lie outside the editor).
    void clickOnScreen(Point screen)
    {
        const Point origin = onScreen({ 0, 0 });
        click({ screen.x - origin.x, screen.y - origin.y });
    }

    // Opens the preset menu and chooses one of its rows with the mouse.
    void choosePresetMenuRow(PresetMenuRow row)
    {
        click(presetDisplay);
        ASSERT_TRUE(runUntil([&] { return openMenus().size() == 1; }, milliseconds(5000))) << "the preset menu did not open";
        runFor(milliseconds(300));
        int x = 0, y = 0, w = 0, h = 0;
        ASSERT_TRUE(menuBounds(openMenus().front(), x, y, w, h));
        clickOnScreen({ x + w / 2, y + h - presetMenuBorder - presetMenuRowHeight * row - presetMenuRowHeight / 2 });
        ASSERT_TRUE(runUntil([&] { return openMenus().empty(); }, milliseconds(5000))) << "the choice did not close the menu";
    }

    std::string windowProperty(Window window, const char* name)
    {
        const Atom property = XInternAtom(display, name, False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success && data != nullptr)
        {
            if (format == 8)
                value.assign(reinterpret_cast<const char*>(data), items);
            else if (format == 32 && items == 1)
                value = std::to_string(*reinterpret_cast<const unsigned long*>(data));
            XFree(data);
        }
        return value;
    }

    // The viewable window with the given title, searched through the screen's window tree (a
    // window manager puts a frame around a dialog's window); 0 while there is none. A window
    // that goes while the tree is searched (a menu or a dialog closing) raises X errors, which
    // the search ignores.
    Window windowTitled(const std::string& title)
    {
        XSync(display, False);
        const XErrorHandler saved = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        const Window found = windowTitledBelow(title, DefaultRootWindow(display), 0);
        XSync(display, False);
        XSetErrorHandler(saved);
        return found;
    }

    Window windowTitledBelow(const std::string& title, Window parent, int depth)
    {
        Window found = 0;
        Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned count = 0;
        if (depth > 3 || !XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            if (windowProperty(children[i], "WM_NAME") == title)
                found = children[i];
            else
                found = windowTitledBelow(title, children[i], depth + 1);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    // Waits for the dialog with the given title: the framework's own, a window of this process.
    Window waitForDialog(const char* title)
    {
        Window dialog = 0;
        EXPECT_TRUE(runUntil([&] { return (dialog = windowTitled(title)) != 0; }, milliseconds(10000)))
            << "no window titled \"" << title << "\" opened";
        if (dialog != 0)
        {
            EXPECT_EQ(windowProperty(dialog, "_NET_WM_PID"), std::to_string(::getpid()))
                << "the window is not the framework's own";
            runFor(milliseconds(300));
        }
        return dialog;
    }

    bool closes(const char* title)
    {
        return runUntil([&] { return windowTitled(title) == 0; }, milliseconds(5000));
    }

    // The middle of the file dialog's file name field on the screen: the field spans the
    // dialog's width above its row of buttons.
    Point fileNameField(Window dialog)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes(display, dialog, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, dialog, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return { x + attributes.width / 2, y + attributes.height - fileNameFieldAboveBottom };
    }

    // Opens the dialog through the preset menu and clicks into its file name field.
    Window openDialogAndClickTheFileName(PresetMenuRow row, const char* title)
    {
        choosePresetMenuRow(row);
        const Window dialog = HasFatalFailure() ? 0 : waitForDialog(title);
        if (dialog != 0)
            clickOnScreen(fileNameField(dialog));
        return dialog;
    }

    // The dialog closes, and then the keys go to the host again.
    void expectClosedWithTheKeysBackAtTheHost(const char* title)
    {
        EXPECT_TRUE(closes(title)) << "the dialog stayed open";
        runFor(milliseconds(300));
        EXPECT_TRUE(hostGetsTheFocusBack()) << "the focus did not go back to the host";
        const size_t mark = hostKeys.size();
        key(XK_space);
        EXPECT_TRUE(runUntil([&] { return hostReceived(XK_space, mark); }, milliseconds(3000)))
            << "space after the dialog closed did not reach the host";
    }

    // The editor's pixels in a square around a point.
    std::vector<unsigned long> pixelsAround(Point p, int half)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(display, socket, p.x - half, p.y - half, (unsigned)(2 * half), (unsigned)(2 * half),
                                  AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int y = 0; y < 2 * half; ++y)
            for (int x = 0; x < 2 * half; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return pixels;
    }

    // The preset files in the dialogs' folder.
    static std::set<std::filesystem::path> xmlFiles()
    {
        std::set<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(dialogFolder()))
            if (entry.path().extension() == ".xml")
                files.insert(entry.path());
        return files;
    }

    static std::string contentsOf(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    static constexpr int fileNameFieldAboveBottom = 62;

    std::string savedPath;
    std::filesystem::path noPrograms;
};

TEST_P(HostedFileDialog, ExportsUnderTheTypedNameWhileTheEditorAndTheHostGoOn)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    const Window dialog = openDialogAndClickTheFileName(exportCurrentRow, exportTitle);
    ASSERT_NE(dialog, 0u);
    type("My ");

    // The host moves CUTOFF while the dialog is open: the editor draws the knob anew.
    const auto knobBefore = pixelsAround(cutoffKnob, 30);
    instance->controller->setParamNormalized(cutoff, valueOf(cutoff) < 0.5 ? 0.9 : 0.1);
    EXPECT_TRUE(runUntil([&] { return pixelsAround(cutoffKnob, 30) != knobBefore; }, milliseconds(3000)))
        << "the editor did not repaint the knob while the dialog was open";

    type("Export");
    key(XK_Return);
    EXPECT_TRUE(runUntil([] { return std::filesystem::exists(dialogFolder() / "My Export.xml"); }, milliseconds(5000)))
        << "no file was written under the typed name";
    expectClosedWithTheKeysBackAtTheHost(exportTitle);
}

TEST_P(HostedFileDialog, TheFileNameFieldKeepsEveryKey)
{
    // Each row's keys follow the rows before it; the field's text after them is what a
    // dialog opened anew, given all keys up to the row and Return, saves.
    const std::vector<std::tuple<const char*, std::function<void()>, std::string>> steps = {
        { "a", [&] { type("a"); }, "a" },
        { "b", [&] { type("b"); }, "ab" },
        { "c", [&] { type("c"); }, "abc" },
        { "Left, X", [&] { key(XK_Left); type("X"); }, "abXc" },
        { "Home, Z", [&] { key(XK_Home); type("Z"); }, "ZabXc" },
        { "End, BackSpace", [&] { key(XK_End); key(XK_BackSpace); }, "ZabX" },
        { "Shift+Left, q", [&] { key(XK_Left, true); type("q"); }, "Zabq" },
        { "space, 1", [&] { type(" 1"); }, "Zabq 1" },
    };
    const auto filesBefore = xmlFiles();
    for (size_t last = 0; last < steps.size(); ++last)
    {
        SCOPED_TRACE(std::string("after ") + std::get<0>(steps[last]));
        ASSERT_NE(openDialogAndClickTheFileName(exportCurrentRow, exportTitle), 0u);
        for (size_t step = 0; step <= last; ++step)
            std::get<1>(steps[step])();
        key(XK_Return);
        const auto expected = dialogFolder() / (std::get<2>(steps[last]) + ".xml");
        EXPECT_TRUE(runUntil([&] { return std::filesystem::exists(expected); }, milliseconds(5000)))
            << "no file named " << expected.filename();
        ASSERT_TRUE(closes(exportTitle)) << "the dialog stayed open";
        for (const auto& written : xmlFiles())
            if (filesBefore.count(written) == 0)
            {
                EXPECT_EQ(written, expected) << "another file was written";
                std::filesystem::remove(written);
            }
    }
}

TEST_P(HostedFileDialog, ImportsThePathTypedIntoTheDialog)
{
    // A preset saved elsewhere.
    click(saveKey);
    type("Typed Import");
    key(XK_Return);
    ASSERT_TRUE(runUntil([] { return std::filesystem::exists(presetFile("Typed Import")); }, milliseconds(5000)));
    const auto source = elsewhere() / "Typed Import.xml";
    std::filesystem::create_directories(elsewhere());
    std::filesystem::rename(presetFile("Typed Import"), source);

    // Return in the field opens the typed path's folder with the file chosen, a second Return
    // opens the file, as a click on the dialog's button would.
    ASSERT_NE(openDialogAndClickTheFileName(importRow, importTitle), 0u);
    type(source.string());
    key(XK_Return);
    runFor(milliseconds(300));
    key(XK_Return);
    EXPECT_TRUE(runUntil([] { return std::filesystem::exists(presetFile("Typed Import")); }, milliseconds(5000)))
        << "the typed path was not imported";
    expectClosedWithTheKeysBackAtTheHost(importTitle);
}

TEST_P(HostedFileDialog, TheOverwriteQuestionTakesItsKeys)
{
    const auto cutoff = parameterTitled("VCF Cutoff");
    const auto file = dialogFolder() / "Twice.xml";
    ASSERT_NE(openDialogAndClickTheFileName(exportCurrentRow, exportTitle), 0u);
    type("Twice.xml");
    key(XK_Return);
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(file); }, milliseconds(5000)));
    ASSERT_TRUE(closes(exportTitle));
    const auto first = contentsOf(file);

    // The same name again, after CUTOFF has moved: the framework asks before it replaces the
    // file. Escape answers "Cancel" and leaves the dialog open; Return then asks again, and
    // Return answers "Overwrite".
    instance->controller->setParamNormalized(cutoff, valueOf(cutoff) < 0.5 ? 0.9 : 0.1);
    runFor(milliseconds(200));
    ASSERT_NE(openDialogAndClickTheFileName(exportCurrentRow, exportTitle), 0u);
    type("Twice.xml");
    key(XK_Return);
    ASSERT_NE(waitForDialog(overwriteTitle), 0u);
    key(XK_Escape);
    EXPECT_TRUE(closes(overwriteTitle)) << "Escape left the question open";
    runFor(milliseconds(300));
    EXPECT_NE(windowTitled(exportTitle), 0u) << "the dialog closed with the question";
    EXPECT_EQ(contentsOf(file), first) << "Escape replaced the file";

    key(XK_Return);
    ASSERT_NE(waitForDialog(overwriteTitle), 0u);
    key(XK_Return);
    EXPECT_TRUE(closes(overwriteTitle)) << "Return left the question open";
    EXPECT_TRUE(closes(exportTitle)) << "the dialog stayed open";
    EXPECT_TRUE(runUntil([&] { return contentsOf(file) != first; }, milliseconds(5000))) << "the file was not replaced";
}

INSTANTIATE_TEST_SUITE_P(Desktops, HostedFileDialog, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "WithWindowManager" : "WithoutWindowManager"); });

} // namespace
