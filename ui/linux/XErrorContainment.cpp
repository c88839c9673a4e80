// The framework's window system and the X types come with its X headers switched on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/linux/XErrorContainment.h"

#include <dlfcn.h>

#include <atomic>

// Xlib's documented call for an extension's close procedure, declared in its header for
// extension writers (Xlibint.h), whose macros the framework's headers do not mix with.
extern "C" int (*XESetCloseDisplay(Display*, int, int (*)(Display*, XExtCodes*)))(Display*, XExtCodes*);

namespace talvo::ui
{
namespace
{

// Read by the handler, on whichever thread reads a connection.
std::atomic<Display*> windowSystemDisplay{nullptr}; // null: the handler passes everything on
std::atomic<Display*> ownConnection{nullptr};       // the editor's keyboard focus connection, if open
std::atomic<XErrorHandler> replacedHandler{nullptr};

// Changed only where the framework opens and closes its connection, and when the module goes.
bool installed = false;

int ignoreWindowSystemErrors(Display* display, XErrorEvent* error)
{
    if (display != nullptr && (display == windowSystemDisplay.load() || display == ownConnection.load()))
        return 0; // the call just fails, as it does for a window that is gone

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
    const auto top = XSetErrorHandler(ignoreWindowSystemErrors);
    if (top == ignoreWindowSystemErrors)
    {
        XSetErrorHandler(replacedHandler.load());
        installed = false;
    }
    else
    {
        XSetErrorHandler(top);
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
    if (display == nullptr)
        return;

    if (display != windowSystemDisplay.load())
    {
        // Xlib calls the extension's close procedure from XCloseDisplay once the connection's
        // last errors are handled.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        if (auto* codes = XAddExtension(display))
            XESetCloseDisplay(display, codes->extension, forgetClosedDisplay);
        windowSystemDisplay = display;
    }

    if (!installed)
    {
        replacedHandler = XSetErrorHandler(ignoreWindowSystemErrors);
        installed = true;
    }
}

void containOwnConnectionXErrors(Display* display)
{
    ownConnection = display;
}

void endOwnConnectionXErrors(Display* display)
{
    ownConnection.compare_exchange_strong(display, nullptr);
}

} // namespace talvo::ui
