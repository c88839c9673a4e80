// The framework's window system and the X types come with its X headers switched on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/XErrorContainment.h"

#include <dlfcn.h>

#include <atomic>

namespace talvo::ui
{
namespace
{

// libX11 as the framework loaded it: like the framework, the module does not link it, so that
// it still loads where there is no X at all. The module keeps its reference for good.
struct Xlib
{
    using CloseDisplayProc = int (*)(Display*, XExtCodes*);

    XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
    XExtCodes* (*addExtension)(Display*) = nullptr;
    CloseDisplayProc (*setCloseDisplay)(Display*, int, CloseDisplayProc) = nullptr;

    bool load()
    {
        if (setErrorHandler == nullptr)
            if (void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            {
                addExtension = reinterpret_cast<decltype(addExtension)>(::dlsym(library, "XAddExtension"));
                setCloseDisplay = reinterpret_cast<decltype(setCloseDisplay)>(::dlsym(library, "XESetCloseDisplay"));
                setErrorHandler = reinterpret_cast<decltype(setErrorHandler)>(::dlsym(library, "XSetErrorHandler"));
            }
        return setErrorHandler != nullptr && addExtension != nullptr && setCloseDisplay != nullptr;
    }
};

Xlib xlib;

// Read by the handler, on whichever thread reads a connection.
std::atomic<Display*> windowSystemDisplay{nullptr}; // null: the handler passes everything on
std::atomic<XErrorHandler> replacedHandler{nullptr};

// Changed only where the framework opens and closes its connection, and when the module goes.
bool installed = false;

int ignoreWindowSystemErrors(Display* display, XErrorEvent* error)
{
    if (display != nullptr && display == windowSystemDisplay.load())
        return 0; // the framework's call just fails, as it does for a window that is gone

    const auto next = replacedHandler.load();
    return next != nullptr ? next(display, error) : 0;
}

// The module's code must outlive its handler: from now on the module is never unloaded.
void keepModuleLoaded()
{
    Dl_info module{};
    if (::dladdr(reinterpret_cast<void*>(&ignoreWindowSystemErrors), &module) != 0 && module.dli_fname != nullptr)
        ::dlopen(module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Takes the handler out while it is on top. Below another handler it stays: that one may pass
// errors down to it or put it back later.
void uninstall(bool mayKeepModuleLoaded)
{
    if (!installed)
        return;

    // Xlib tells which handler is installed only by replacing it.
    const auto top = xlib.setErrorHandler(ignoreWindowSystemErrors);
    if (top == ignoreWindowSystemErrors)
    {
        xlib.setErrorHandler(replacedHandler.load());
        installed = false;
    }
    else
    {
        xlib.setErrorHandler(top);
        if (mayKeepModuleLoaded)
            keepModuleLoaded();
    }
}

// Called by Xlib when the framework closes its connection, after its last errors.
int forgetClosedDisplay(Display* display, XExtCodes*)
{
    windowSystemDisplay.compare_exchange_strong(display, nullptr);
    uninstall(true);
    return 0;
}

// When the module is unloaded, or the process ends, with the framework's connection still open
// (the host never released the module's objects). The module can no longer be kept loaded here:
// below another handler, the module's stays where it is.
struct UninstallWhenUnloaded
{
    ~UninstallWhenUnloaded()
    {
        windowSystemDisplay = nullptr;
        uninstall(false);
    }
} uninstallWhenUnloaded;

} // namespace

void containWindowSystemXErrors()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    Display* const display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || !xlib.load())
        return;

    if (display != windowSystemDisplay.load())
    {
        // Xlib calls the extension's close procedure from XCloseDisplay once the connection's
        // last errors are handled.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (auto* codes = xlib.addExtension(display))
            xlib.setCloseDisplay(display, codes->extension, forgetClosedDisplay);
        windowSystemDisplay = display;
    }

    if (!installed)
    {
        replacedHandler = xlib.setErrorHandler(ignoreWindowSystemErrors);
        installed = true;
    }
}

} // namespace talvo::ui
