// Hosts built on GTK install an X error handler when they open their display, before any
// plug-in is loaded, and it ends the process on an error it did not expect. The module's window
// system talks to the X server through a connection of its own, in the host's process: an
// error caused by a request on that connection must never reach the host's handler, while
// errors on the host's own connections must reach it as before, and once the module is
// unloaded the host's handlers must work as if it had never been there.
//
// The error provoked is the one hosts meet when they destroy an editor's window as soon as
// the editor is closed: while another editor of the module handles the host's XEmbed focus
// messages, the window system walks up the window tree from the window holding the focus,
// and the host destroys those windows during the walk. The host's widgets around the closing
// editor are nested deeply here, so that each walk takes long enough for the destruction,
// made by a second thread of the host as a window manager would, to land during one.

#include <gtest/gtest.h>

#include "tests/host/X11Host.h"

#include <X11/Xproto.h>

#include <cstdio>
#include <mutex>
#include <thread>

namespace
{

using namespace talvo::test::x11host;

// An X error as a handler saw it.
struct SeenError
{
    Display* display;
    int request;
    int code;
    XID resource;
};

// The host's connections; fixed before the module is loaded.
Display* hostDisplays[2] = {};

bool isHostDisplay(Display* display)
{
    return display != nullptr &&
           std::find(std::begin(hostDisplays), std::end(hostDisplays), display) != std::end(hostDisplays);
}

std::mutex seenLock;
std::vector<SeenError> seenByHost;         // by the handler the host installed when it started
std::vector<SeenError> seenInTrap;         // by the host's error trap around its own calls
std::vector<SeenError> seenByLaterHandler; // by a handler the host installed later, above the others
XErrorHandler belowLaterHandler = nullptr;

void record(std::vector<SeenError>& seen, Display* display, const XErrorEvent& error)
{
    const std::lock_guard<std::mutex> lock(seenLock);
    seen.push_back({display, error.request_code, error.error_code, error.resourceid});
}

std::vector<SeenError> seenSoFar(const std::vector<SeenError>& seen)
{
    const std::lock_guard<std::mutex> lock(seenLock);
    return seen;
}

// As a GTK host's handler: an error on a connection it does not know ends the process.
int hostHandler(Display* display, XErrorEvent* error)
{
    if (!isHostDisplay(display))
    {
        std::fprintf(stderr,
                     "The host's X error handler got error %d of request %d (resource 0x%lx) on the plug-in's "
                     "connection: the host exits.\n",
                     (int)error->error_code, (int)error->request_code, (unsigned long)error->resourceid);
        std::fflush(stderr);
        ::_exit(1);
    }
    record(seenByHost, display, *error);
    return 0;
}

int trapHandler(Display* display, XErrorEvent* error)
{
    record(seenInTrap, display, *error);
    return 0;
}

// A handler installed on top of whatever was there, passing every error on to it.
int laterHandler(Display* display, XErrorEvent* error)
{
    record(seenByLaterHandler, display, *error);
    return belowLaterHandler(display, error);
}

// The handler installed now; Xlib can only say it by replacing it.
XErrorHandler installedHandler()
{
    const XErrorHandler current = XSetErrorHandler(trapHandler);
    XSetErrorHandler(current);
    return current;
}

void sendXEmbed(Display* display, Window to, long message)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    XSendEvent(display, to, False, NoEventMask, &event);
}

constexpr long xembedFocusIn = 4;
constexpr long xembedFocusOut = 5;

class XErrorContainment : public ::testing::Test
{
protected:
    static constexpr int nesting = 400;      // host windows around the closing editor
    static constexpr int focusMessages = 10; // focus changes the other editor handles per round

    void SetUp() override
    {
        display = server.connectHost();
        ASSERT_NE(display, nullptr) << "no virtual X display: Xvfb did not start (scripts/install-deps.sh installs it)";
        destroyer = XOpenDisplay(server.displayName().c_str());
        ASSERT_NE(destroyer, nullptr);
        hostDisplays[0] = display;
        hostDisplays[1] = destroyer;
        for (auto* seen : {&seenByHost, &seenInTrap, &seenByLaterHandler})
            seen->clear();
        // As a GTK host does when it opens its display, before it loads any plug-in.
        handlerBeforeHost = XSetErrorHandler(hostHandler);

        frame = std::make_unique<SharedRunLoopFrame>(display);
        module = std::make_unique<Module>(TALVO_VST3_MODULE);
        ASSERT_NE(module->factory, nullptr) << module->error;
        for (auto& instance : instances)
        {
            instance = std::make_unique<Instance>(*module->factory, &host);
            ASSERT_TRUE(instance->ready());
        }
    }

    void TearDown() override
    {
        unloadModule();
        frame.reset();
        for (auto* connection : {display, destroyer})
            if (connection != nullptr)
                XCloseDisplay(connection);
        if (handlerBeforeHost != nullptr)
            XSetErrorHandler(handlerBeforeHost);
    }

    void unloadModule()
    {
        for (int slot = 0; slot < 2; ++slot)
            if (views[slot] != nullptr)
                closeView(slot);
        for (auto& instance : instances)
            instance.reset();
        module.reset();
    }

    Window makeWindow(Window parent, int x, int y)
    {
        // No background: the server paints nothing when the window is mapped.
        const Window window =
            XCreateWindow(display, parent, x, y, 1200, 750, 0, CopyFromParent, InputOutput, CopyFromParent, 0, nullptr);
        XMapWindow(display, window);
        return window;
    }

    void openView(int slot, Window parent)
    {
        views[slot] = instances[slot]->controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(views[slot], nullptr);
        frame->setParentWindow(views[slot], parent);
        ASSERT_EQ(views[slot]->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(views[slot]->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
        frame->run(milliseconds(100));
    }

    // The host closes the editor and destroys the view; it destroys the editor's window itself
    // afterwards.
    void closeView(int slot)
    {
        EXPECT_EQ(views[slot]->removed(), kResultOk);
        views[slot]->setFrame(nullptr);
        frame->forgetView(views[slot]);
        views[slot]->release();
        views[slot] = nullptr;
    }

    // The editor's own window inside the host's window.
    Window editorWindowIn(Window parent)
    {
        Window root = 0, parentOfParent = 0, *children = nullptr;
        unsigned count = 0;
        Window editor = 0;
        if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) != 0 && count > 0)
            editor = children[0];
        if (children != nullptr)
            XFree(children);
        return editor;
    }

    // The host's own mistake: a request about a window it has destroyed itself.
    Window provokeHostError()
    {
        const Window gone = makeWindow(DefaultRootWindow(display), 0, 0);
        XDestroyWindow(display, gone);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, gone, &root, &parent, &children, &count);
        XSync(display, False);
        return gone;
    }

    // Editor 1 stays open in a window of its own; editor 0 opens deep inside the host's
    // widgets, which hold the keyboard focus, and closes again. After every round the host's
    // own mistake, trapped the way GTK 3 traps errors around its calls, reaches the trap.
    void runRounds(int rounds)
    {
        const Window otherParent = makeWindow(DefaultRootWindow(display), 1300, 0);
        XSync(display, False);
        ASSERT_NO_FATAL_FAILURE(openView(1, otherParent));
        const Window otherEditor = editorWindowIn(otherParent);
        ASSERT_NE(otherEditor, 0u);

        for (int round = 0; round < rounds; ++round)
        {
            SCOPED_TRACE("round " + std::to_string(round));
            const Window top = makeWindow(DefaultRootWindow(display), 0, 0);
            Window inner = top;
            for (int level = 1; level < nesting; ++level)
                inner = makeWindow(inner, 0, 0);
            XSync(display, False);
            ASSERT_NO_FATAL_FAILURE(openView(0, inner));
            // The window system still works after the errors it met in earlier rounds.
            ASSERT_NE(editorWindowIn(inner), 0u) << "the editor made no window";
            XSetInputFocus(display, inner, RevertToParent, CurrentTime);
            XSync(display, False);

            closeView(0);
            for (int message = 0; message < focusMessages; ++message)
                sendXEmbed(display, otherEditor, message % 2 == 0 ? xembedFocusOut : xembedFocusIn);
            XFlush(display);

            // The windows go while the other editor handles the focus changes, at a different
            // moment of its walks in each round.
            const auto delay = std::chrono::microseconds(500 << (round % 5));
            std::thread destroy(
                [&]
                {
                    std::this_thread::sleep_for(delay);
                    XDestroyWindow(destroyer, top);
                    XSync(destroyer, False);
                });
            frame->run(milliseconds(300));
            destroy.join();

            const XErrorHandler saved = XSetErrorHandler(trapHandler);
            const Window gone = provokeHostError();
            XSetErrorHandler(saved);
            const auto trapped = seenSoFar(seenInTrap);
            ASSERT_EQ(trapped.size(), (size_t)round + 1);
            EXPECT_EQ(trapped.back().display, display);
            EXPECT_EQ(trapped.back().resource, gone);
        }
        closeView(1);
        XDestroyWindow(display, otherParent);
        XSync(display, False);
        frame->run(milliseconds(100));
    }

    VirtualDisplay server;
    Display* display = nullptr;
    Display* destroyer = nullptr; // the host's second connection
    XErrorHandler handlerBeforeHost = nullptr;
    HostApplication host;
    std::unique_ptr<SharedRunLoopFrame> frame;
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instances[2];
    IPlugView* views[2] = {};
};

void expectHostError(const SeenError& seen, Display* display, Window window)
{
    EXPECT_EQ(seen.display, display);
    EXPECT_EQ(seen.request, X_QueryTree);
    EXPECT_EQ(seen.code, BadWindow);
    EXPECT_EQ(seen.resource, window);
}

TEST_F(XErrorContainment, TheHostsHandlerGetsOnlyItsOwnErrorsAndIsInstalledAgainAfterUnload)
{
    ASSERT_NO_FATAL_FAILURE(runRounds(16));

    // The host's handler would have ended the process on an error of the module's connection.
    EXPECT_TRUE(seenSoFar(seenByHost).empty());
    const Window gone = provokeHostError();
    const auto seen = seenSoFar(seenByHost);
    ASSERT_EQ(seen.size(), 1u);
    expectHostError(seen[0], display, gone);

    unloadModule();
    EXPECT_EQ(installedHandler(), &hostHandler) << "the module left a handler of its own installed";
    const Window goneAfterUnload = provokeHostError();
    const auto seenAfterUnload = seenSoFar(seenByHost);
    ASSERT_EQ(seenAfterUnload.size(), 2u);
    expectHostError(seenAfterUnload[1], display, goneAfterUnload);
}

TEST_F(XErrorContainment, AHandlerTheHostInstallsLaterKeepsWorkingAfterTheModuleIsUnloaded)
{
    // Once the first editor is open, the host installs a handler that passes errors on to the
    // one it replaced.
    const Window parent = makeWindow(DefaultRootWindow(display), 0, 0);
    XSync(display, False);
    ASSERT_NO_FATAL_FAILURE(openView(0, parent));
    belowLaterHandler = XSetErrorHandler(laterHandler);
    closeView(0);
    XDestroyWindow(display, parent);
    XSync(display, False);

    ASSERT_NO_FATAL_FAILURE(runRounds(16));

    // The handler above sees the module's errors too (the walks did meet destroyed windows),
    // but they end below it.
    const auto above = seenSoFar(seenByLaterHandler);
    const auto fromModule =
        std::count_if(above.begin(), above.end(), [](const SeenError& e) { return !isHostDisplay(e.display); });
    EXPECT_GT(fromModule, 0) << "no round made the module's connection raise an X error";
    EXPECT_TRUE(seenSoFar(seenByHost).empty());

    unloadModule();
    EXPECT_EQ(installedHandler(), &laterHandler);
    const Window gone = provokeHostError();
    const auto seenAbove = seenSoFar(seenByLaterHandler);
    const auto seen = seenSoFar(seenByHost);
    ASSERT_FALSE(seenAbove.empty());
    expectHostError(seenAbove.back(), display, gone);
    ASSERT_EQ(seen.size(), 1u);
    expectHostError(seen[0], display, gone);
}

} // namespace
