// A small VST3 host, written on the SDK's interfaces alone, that opens the editors of several
// instances of the built TALVO.vst3 the way Linux hosts do: every view gets the same frame,
// which is also the host's run loop, and is embedded in an X window of a virtual display.
// Editors are opened and closed in different orders; after every step each editor still open
// must keep its event handlers on the run loop, keep being woken by it, and repaint what was
// covered, and once the last editor has closed nothing of the module may stay registered.
//
// On Linux the module's editors only run while the host's run loop calls them: the module
// registers the descriptors of its X connection and of its message queue, and its timers
// (the editor's own, and the one that repaints damaged areas) post to that message queue. A
// repaint of an uncovered area therefore needs both the X events and the timers to keep
// arriving. The run loop also keeps and fires timers registered with it directly.

#include <gtest/gtest.h>

#include "tests/host/X11Host.h"

namespace
{

using namespace talvo::test::x11host;

// The part of a view's window that a host window covers and uncovers.
struct Area
{
    int x, y, width, height;
};
constexpr Area coveredArea { 150, 120, 420, 260 };

std::vector<unsigned long> capture(Display* display, Window window, Area area)
{
    std::vector<unsigned long> pixels;
    XSync(display, False);
    if (XImage* image = XGetImage(display, window, area.x, area.y, (unsigned)area.width, (unsigned)area.height,
                                  AllPlanes, ZPixmap))
    {
        pixels.reserve((size_t)(area.width * area.height));
        for (int y = 0; y < area.height; ++y)
            for (int x = 0; x < area.width; ++x)
                pixels.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
    }
    return pixels;
}

double sameFraction(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i)
        same += a[i] == b[i] ? 1 : 0;
    return (double)same / (double)a.size();
}

// An editor opened in an X window of the host's.
struct OpenView
{
    IPlugView* view = nullptr;
    Window parent = 0;
};

struct Step
{
    bool open;
    int slot;
};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
    friend void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }
};

Step open(int slot) { return { true, slot }; }
Step close(int slot) { return { false, slot }; }

class SharedRunLoop : public ::testing::TestWithParam<Sequence>
{
protected:
    static constexpr int slots = 3;

    void SetUp() override
    {
        display = server.connectHost();
        ASSERT_NE(display, nullptr) << "no virtual X display: Xvfb did not start (scripts/install-deps.sh installs it)";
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
        for (int slot = 0; slot < slots; ++slot)
            if (views[slot].view != nullptr)
                closeView(slot);
        for (auto& instance : instances)
            instance.reset();
        module.reset();
        frame.reset();
        if (display != nullptr)
            XCloseDisplay(display);
    }

    void openView(int slot)
    {
        auto& open = views[slot];
        ASSERT_EQ(open.view, nullptr);
        open.view = instances[slot]->controller->createView(Vst::ViewType::kEditor);
        ASSERT_NE(open.view, nullptr);
        ASSERT_EQ(open.view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);

        ViewRect size;
        ASSERT_EQ(open.view->getSize(&size), kResultOk);
        ASSERT_GE(size.getWidth(), coveredArea.x + coveredArea.width);
        ASSERT_GE(size.getHeight(), coveredArea.y + coveredArea.height);
        // Side by side on the screen, so no window covers another.
        const int x = (slot % 2) * (size.getWidth() + 40);
        const int y = (slot / 2) * (size.getHeight() + 40);
        open.parent = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, (unsigned)size.getWidth(),
                                          (unsigned)size.getHeight(), 0, 0, 0);
        XMapWindow(display, open.parent);
        XSync(display, False);

        frame->setParentWindow(open.view, open.parent);
        ASSERT_EQ(open.view->setFrame(frame.get()), kResultOk);
        ASSERT_EQ(open.view->attached(reinterpret_cast<void*>(open.parent), kPlatformTypeX11EmbedWindowID), kResultTrue);
    }

    // The host closes the editor window and destroys the view.
    void closeView(int slot)
    {
        auto& open = views[slot];
        ASSERT_NE(open.view, nullptr);
        EXPECT_EQ(open.view->removed(), kResultOk);
        open.view->setFrame(nullptr);
        frame->forgetView(open.view);
        open.view->release();
        XDestroyWindow(display, open.parent);
        XSync(display, False);
        open = {};
    }

    // Runs the loop until the editor has drawn the area and its picture stops changing.
    std::vector<unsigned long> settledPicture(Window window)
    {
        const auto drawn = [](const std::vector<unsigned long>& picture)
        { return std::any_of(picture.begin(), picture.end(), [&](unsigned long p) { return p != picture.front(); }); };
        auto picture = capture(display, window, coveredArea);
        for (int i = 0; i < 50; ++i)
        {
            frame->run(milliseconds(100));
            auto next = capture(display, window, coveredArea);
            if (next == picture && drawn(next))
                break;
            picture = std::move(next);
        }
        return picture;
    }

    // Covers part of the editor with a host window, uncovers it, and runs the loop until the
    // editor has repainted the area as it was; false when it has not within three seconds.
    bool repaintsUncoveredArea(int slot)
    {
        const Window parent = views[slot].parent;
        const auto before = settledPicture(parent);
        EXPECT_FALSE(before.empty());

        const unsigned long magenta = 0xff00ffUL;
        const Window cover = XCreateSimpleWindow(display, parent, coveredArea.x, coveredArea.y, (unsigned)coveredArea.width,
                                                 (unsigned)coveredArea.height, 0, magenta, magenta);
        XMapRaised(display, cover);
        XSync(display, False);
        XDestroyWindow(display, cover);
        XSync(display, False);

        // Until the editor repaints, the area shows what the cover left there.
        EXPECT_LT(sameFraction(capture(display, parent, coveredArea), before), 0.1) << "the uncovered area was not damaged";

        // A repaint of part of the editor may differ from the full picture by the odd
        // anti-aliased edge pixel.
        for (int i = 0; i < 30; ++i)
        {
            frame->run(milliseconds(100));
            if (sameFraction(capture(display, parent, coveredArea), before) > 0.99)
                return true;
        }
        return false;
    }

    // What every editor still open must keep doing.
    void expectOpenEditorsRun(const std::string& when)
    {
        SCOPED_TRACE(when);
        const int callsBefore = frame->handlerCalls();
        const int firingsBefore = frame->timerCalls();
        frame->run(milliseconds(500));
        EXPECT_GT(frame->handlerCalls(), callsBefore) << "the run loop no longer calls the module";
        if (!frame->timerHandlers().empty())
            EXPECT_GT(frame->timerCalls(), firingsBefore) << "the module's timers no longer fire";
        for (int slot = 0; slot < slots; ++slot)
        {
            if (views[slot].view != nullptr)
                EXPECT_TRUE(repaintsUncoveredArea(slot)) << "editor " << slot << " does not repaint";
        }
    }

    VirtualDisplay server;
    Display* display = nullptr;
    HostApplication host;
    std::unique_ptr<SharedRunLoopFrame> frame;
    std::unique_ptr<Module> module;
    std::unique_ptr<Instance> instances[slots];
    OpenView views[slots];
};

TEST_P(SharedRunLoop, EditorsStillOpenKeepRunningWhenAnotherCloses)
{
    int openCount = 0;
    std::string done;
    for (const auto& step : GetParam().steps)
    {
        done += (step.open ? " open " : " close ") + std::to_string(step.slot);
        SCOPED_TRACE("after" + done);

        const auto registeredBefore = frame->registrations();
        const auto timersBefore = frame->timerHandlers();

        if (step.open)
        {
            ASSERT_NO_FATAL_FAILURE(openView(step.slot));
            ++openCount;
            EXPECT_FALSE(frame->registrations().empty()) << "an open editor registers its descriptors";
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE(closeView(step.slot));
            --openCount;
            if (openCount > 0)
            {
                // The module shares one set of handlers between its editors: closing one must
                // leave exactly what was registered for all of them.
                EXPECT_EQ(frame->registrations(), registeredBefore);
                EXPECT_EQ(frame->timerHandlers(), timersBefore);
            }
            else
            {
                EXPECT_TRUE(frame->registrations().empty()) << "handlers left on the run loop after the last editor closed";
                EXPECT_TRUE(frame->timerHandlers().empty()) << "timers left on the run loop after the last editor closed";
            }
        }

        if (openCount > 0)
            expectOpenEditorsRun("after" + done);
        else
            frame->run(milliseconds(200)); // nothing may call into the module any more
    }
    EXPECT_EQ(openCount, 0);
}

INSTANTIATE_TEST_SUITE_P(
    OpenAndCloseOrders, SharedRunLoop,
    ::testing::Values(
        Sequence { "FirstOfTwoClosesFirst", { open(0), open(1), close(0), close(1) } },
        Sequence { "SecondOfTwoClosesFirst", { open(0), open(1), close(1), close(0) } },
        Sequence { "MiddleOfThreeClosesAndReopens",
                   { open(0), open(1), open(2), close(1), open(1), close(2), close(0), close(1) } }),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

} // namespace
