#pragma once
// Where the keyboard's keys go while the editor runs inside a host's window.
//
// On Linux a host embeds the editor's window in a window of its own (XEmbed) and keeps the X
// keyboard focus on its own top-level window while it is active: that is how its shortcuts
// (the transport's space bar, for one) reach it. The framework's window takes the X focus on
// every mouse press in it, and then keeps it; keys the editor has no use for never reach the
// host. And a host, or the window manager acting for it, answers the same press by putting
// the focus back on the host's window, so an editor text field that has just opened may lose
// its keys a moment later.
//
// The editor therefore places the X focus itself: while it has a use for keys (a text field
// of it has the keyboard focus, one of its popup menus is open, or a choice box of it is
// opening its list) its own window holds the focus, taken with a fresh timestamp after each
// press so that the host's answer to that press, stamped earlier, no longer moves it;
// otherwise, once it has taken the focus through a press, it hands the focus back to the
// host's top-level window. A choice box shows its list only after the press, from the message
// queue, and the framework closes an open list as soon as it finds that the editor's window
// has lost the X focus: the list's focus is therefore taken at the press, not once the list
// is there. Message thread only; the X requests go through a connection of the process's
// own, opened while an editor exists.
//
// A host runs the framework's X events from its own loop, when the framework's connection has
// something to read. The framework's timers and repaints ask the X server questions on that
// connection too, and the answers come behind whatever events the server sent first: those
// events are read into the connection's queue, nothing is left to read, and the host does not
// call the framework again until the server sends something more. A key pressed while a menu
// is open, or the focus change that lets the menu take the keys, could wait there for
// seconds. The poll therefore hands the framework the events its connection has read ahead.
//
// The other windows the instrument opens (a file dialog, an alert or question of the
// framework) are top-level windows of their own, which take the keys as any application
// window does. While one is open the editor leaves the X focus alone: it neither takes it
// (the framework would answer by bringing the open window to the front again, and a text
// field there selects its whole text whenever it regains the focus) nor hands it to the host.
// Once it has closed, a window manager gives the focus to the window that had it before;
// without one, the focus falls back to the root window, and the editor pressed last hands it
// to its host.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

struct _XDisplay;

namespace talvo::ui
{

class HostKeyboardFocus
{
public:
    // For the editor whose window this places the focus of.
    explicit HostKeyboardFocus(juce::Component& editorComponent);
    ~HostKeyboardFocus();

    // A mouse press reached the editor: the framework may have taken the X focus for the
    // editor's window. A field or menu that wants keys takes the focus afresh.
    void pressed();

    // What wants keys may have changed (a field opened or closed, a menu closed, a click
    // ended): a field or menu that wants keys takes the focus afresh, and otherwise a focus
    // the editor took goes back to the host.
    void update();

    // The editor's poll: X events the framework's connection has read ahead are handled, what
    // wants keys takes the focus again where another window has taken it, and a focus nothing
    // wants any more goes back once no mouse button is down.
    void poll();

    // Whether the editor has a use for keys now: one of its text fields has the keyboard
    // focus, a popup menu opened from it is open, or a choice box of it has its list open or
    // about to open (and no other window of the process that blocks the editor, such as a
    // file dialog).
    bool wantsKeys() const;

    // Whether the editor's window (or a window inside it) holds the X keyboard focus.
    bool holdsFocus();

private:
    struct Connection;

    // What blocks the process's windows now: nothing, popup menus (or a part of the editor
    // itself), or another window of the process (a dialog, an alert).
    enum class OpenModal
    {
        none,
        menus,
        otherWindow,
    };
    // Adds the X windows of the other windows to found, when given.
    OpenModal openModal(std::vector<unsigned long>* found = nullptr) const;

    // True while another window of the process is open, or holds the focus still as it goes,
    // whose keys the editor leaves alone; once it has gone, a focus that fell back to the
    // root window may go back to the host.
    bool leavesFocusAlone();

    // Hands the framework the X events its connection has already read and the host's loop
    // therefore does not see (see above).
    static void handleEventsReadAhead();

    _XDisplay* openDisplay();
    // The editor's X window, or 0 while it has none or there is no X server.
    unsigned long editorWindow();
    void take();
    void giveBack();

    juce::Component& editor;
    std::shared_ptr<Connection> connection;
    bool mayHoldFocus = false;    // a press may have left the X focus with the editor's window
    bool otherWindowOpen = false; // another window of the process was open at the last look
    std::vector<unsigned long> otherWindows; // the X windows of those windows

    JUCE_DECLARE_NON_COPYABLE(HostKeyboardFocus)
};

} // namespace talvo::ui
