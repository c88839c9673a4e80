#pragma once
// The pieces of a small VST3 host for Linux, written on the SDK's interfaces alone, without the
// framework: a virtual X display of its own (Xvfb), the host application, the frame every view
// gets (which is also the host's run loop), the loaded module and one instance of the
// instrument as a host makes it. The host tests embed the plug-in's editors in X windows of
// that display and drive them from this run loop, as Linux hosts do.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace talvo::test::x11host
{

using namespace Steinberg;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A program the test process runs beside it (the X server, a window manager): it ends when
// its owner goes, and when the test process ends, even abnormally; its output goes nowhere.
// inChild runs in the child just before the program starts.
class ChildProgram
{
public:
    template <typename InChild>
    ChildProgram(const char* const arguments[], InChild inChild)
    {
        const pid_t parent = ::getpid();
        process = ::fork();
        if (process == 0)
        {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            inChild();
            ::execvp(arguments[0], const_cast<char**>(arguments));
            ::_exit(127);
        }
        if (process < 0)
            process = 0;
    }

    ~ChildProgram()
    {
        if (process > 0)
        {
            ::kill(process, SIGTERM);
            int status = 0;
            ::waitpid(process, &status, 0);
        }
    }

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return process > 0; }

private:
    pid_t process = 0;
};

// An X server of its own for the test process.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;

        const std::string readyFd = std::to_string(ready[1]);
        const char* arguments[] = { "Xvfb", "-displayfd", readyFd.c_str(), "-screen", "0", "2560x1600x24",
                                    "-nolisten", "tcp", "-noreset", nullptr };
        server = std::make_unique<ChildProgram>(arguments, [&] { ::close(ready[0]); });
        ::close(ready[1]);
        if (!server->started())
        {
            ::close(ready[0]);
            return;
        }

        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd wait { ready[0], POLLIN, 0 };
        while (::poll(&wait, 1, 20000) > 0)
        {
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ready[0]);
        if (!number.empty())
            name = ":" + number;
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& displayName() const { return name; }

    // A connection of the host's to the display, which the process's DISPLAY names from now on
    // (the module connects to it too), with the window manager's atoms made; null when the
    // server did not start.
    Display* connectHost() const;

private:
    std::unique_ptr<ChildProgram> server;
    std::string name;
};

class HostApplication : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName(Vst::String128 name) override
    {
        const char* text = "Run loop test host";
        size_t i = 0;
        for (; text[i] != 0; ++i)
            name[i] = (Vst::TChar)text[i];
        name[i] = 0;
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(TUID, TUID, void** object) override
    {
        *object = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IHostApplication::iid))
        {
            *object = static_cast<Vst::IHostApplication*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    // Lives as long as the test.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// The frame every view gets, and the host's run loop behind it: it records what the module
// registers, and runs like a host's event loop, calling the handler of every registered
// descriptor that has input and firing the timers that are due.
class SharedRunLoopFrame : public IPlugFrame, public Linux::IRunLoop
{
public:
    struct Registration
    {
        Linux::IEventHandler* handler;
        int fd;
        bool operator<(const Registration& other) const
        {
            return std::make_pair(handler, fd) < std::make_pair(other.handler, other.fd);
        }
        bool operator==(const Registration& other) const { return handler == other.handler && fd == other.fd; }
        friend void PrintTo(const Registration& r, std::ostream* out) { *out << "fd " << r.fd << " of handler " << r.handler; }
    };

    struct TimerEntry
    {
        Linux::ITimerHandler* handler;
        milliseconds interval;
        Clock::time_point due;
    };

    explicit SharedRunLoopFrame(Display* displayIn) : display(displayIn) {}

    void setParentWindow(IPlugView* view, Window parent) { parents[view] = parent; }
    void forgetView(IPlugView* view) { parents.erase(view); }

    std::multiset<Registration> registrations() const { return { handlers.begin(), handlers.end() }; }
    std::multiset<Linux::ITimerHandler*> timerHandlers() const
    {
        std::multiset<Linux::ITimerHandler*> result;
        for (const auto& timer : timers)
            result.insert(timer.handler);
        return result;
    }
    int handlerCalls() const { return eventCalls; }
    int timerCalls() const { return timerFirings; }

    // Runs the loop for the given time.
    void run(milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        for (;;)
        {
            const auto now = Clock::now();
            if (now >= end)
                return;

            auto wake = end;
            for (const auto& timer : timers)
                wake = std::min(wake, timer.due);
            const int timeout = (int)std::chrono::ceil<milliseconds>(std::max(wake - now, Clock::duration::zero())).count();

            std::vector<pollfd> watched;
            for (const auto& registration : handlers)
                if (std::none_of(watched.begin(), watched.end(), [&](const pollfd& p) { return p.fd == registration.fd; }))
                    watched.push_back({ registration.fd, POLLIN, 0 });

            if (::poll(watched.data(), (nfds_t)watched.size(), std::min(timeout, 10)) > 0)
                for (const auto& polled : watched)
                    if ((polled.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                        callHandlers(polled.fd);

            fireDueTimers();
        }
    }

    // IPlugFrame
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        if (const auto parent = parents.find(view); parent != parents.end())
        {
            XResizeWindow(display, parent->second, (unsigned)newSize->getWidth(), (unsigned)newSize->getHeight());
            XSync(display, False);
        }
        return view->onSize(newSize);
    }

    // IRunLoop
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        handlers.push_back({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
    {
        const auto count = handlers.size();
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                      [handler](const Registration& r) { return r.handler == handler; }),
                       handlers.end());
        return handlers.size() < count ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        const auto interval = std::chrono::milliseconds((long long)milliseconds);
        timers.push_back({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
    {
        const auto count = timers.size();
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [handler](const TimerEntry& t) { return t.handler == handler; }),
                     timers.end());
        return timers.size() < count ? kResultTrue : kResultFalse;
    }

    // FUnknown, shared by both interfaces
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugFrame::iid))
            *object = static_cast<IPlugFrame*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid))
            *object = static_cast<Linux::IRunLoop*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    // Lives as long as the test.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    // A handler may register or unregister handlers while it runs: each one is called only
    // while it is still registered for the descriptor.
    void callHandlers(int fd)
    {
        std::vector<Linux::IEventHandler*> toCall;
        for (const auto& registration : handlers)
            if (registration.fd == fd)
                toCall.push_back(registration.handler);
        for (auto* handler : toCall)
            if (std::find(handlers.begin(), handlers.end(), Registration { handler, fd }) != handlers.end())
            {
                handler->onFDIsSet(fd);
                ++eventCalls;
            }
    }

    void fireDueTimers()
    {
        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> toFire;
        for (auto& timer : timers)
            if (timer.due <= now)
            {
                toFire.push_back(timer.handler);
                timer.due = now + timer.interval;
            }
        for (auto* handler : toFire)
            if (std::any_of(timers.begin(), timers.end(), [handler](const TimerEntry& t) { return t.handler == handler; }))
            {
                handler->onTimer();
                ++timerFirings;
            }
    }

    Display* display;
    std::map<IPlugView*, Window> parents;
    std::vector<Registration> handlers;
    std::vector<TimerEntry> timers;
    int eventCalls = 0;
    int timerFirings = 0;
};

template <typename Interface>
Interface* query(FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*>(result);
}

// The loaded module: entry, factory and exit in the order hosts use them.
class Module
{
public:
    explicit Module(const char* path)
    {
        handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = ::dlerror();
            return;
        }
        using Entry = bool (*)(void*);
        using GetFactory = IPluginFactory* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory>(::dlsym(handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry(handle))
        {
            error = "no module entry";
            return;
        }
        entered = true;
        factory = getFactory();
    }

    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto exit = reinterpret_cast<bool (*)()>(::dlsym(handle, "ModuleExit")))
                exit();
        if (handle != nullptr)
            ::dlclose(handle);
    }

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    IPluginFactory* factory = nullptr;
    std::string error;

private:
    void* handle = nullptr;
    bool entered = false;
};

// One instance of the instrument as a host makes it: component and controller, connected.
class Instance
{
public:
    Instance(IPluginFactory& factory, FUnknown* host)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info;
            if (factory.getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            {
                void* made = nullptr;
                if (factory.createInstance(info.cid, Vst::IComponent::iid, &made) == kResultOk)
                    component = static_cast<Vst::IComponent*>(made);
                break;
            }
        }
        if (component == nullptr || component->initialize(host) != kResultOk)
            return;

        TUID controllerClass;
        void* made = nullptr;
        if (component->getControllerClassId(controllerClass) != kResultOk
            || factory.createInstance(controllerClass, Vst::IEditController::iid, &made) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*>(made);
        if (controller->initialize(host) != kResultOk)
            return;

        componentPoint = query<Vst::IConnectionPoint>(component);
        controllerPoint = query<Vst::IConnectionPoint>(controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
    }

    ~Instance()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect(controllerPoint);
            controllerPoint->disconnect(componentPoint);
        }
        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ready() const { return controllerPoint != nullptr && componentPoint != nullptr; }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
};

// On a desktop the window manager has made these atoms; on a bare virtual display the
// framework would set window properties named by atom 0, which the server refuses (BadAtom),
// and Xlib's default error handler ends the process. A test makes them before the module runs.
inline const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
    "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_ABOVE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
};

inline void internWindowManagerAtoms(Display* display)
{
    for (const char* atom : windowManagerAtoms)
        XInternAtom(display, atom, False);
    XSync(display, False);
}

inline Display* VirtualDisplay::connectHost() const
{
    if (name.empty())
        return nullptr;
    ::setenv("DISPLAY", name.c_str(), 1);
    Display* display = XOpenDisplay(name.c_str());
    if (display != nullptr)
        internWindowManagerAtoms(display);
    return display;
}

} // namespace talvo::test::x11host
