#pragma once
// Keeps the X errors of the framework's own X connection away from the host.
//
// Inside a plug-in the framework installs no X error handler, so an error caused by one of its
// requests (its focus handling asking about a window the host has just destroyed) reaches the
// handler the host installed, and GTK hosts end the process there. Xlib keeps one error handler
// for the whole process, and every error names the connection it arose on: the module puts a
// handler of its own above the host's that ignores the errors of the framework's connection and
// passes every other error, unchanged, to the handler it replaced. The framework's call then
// just fails, as it does for a window that is gone, which the framework copes with. The
// editor's own connection, which places the keyboard focus in a host's window, is treated the
// same way.
//
// The handler goes again when the framework closes its connection (when the host has released
// the module's last object). If the host has installed another handler above it by then, that
// handler may still pass errors down or put the module's back later: the module's handler then
// stays as a pure pass-through, and the module stays loaded so that the code stays valid.

namespace talvo::ui
{

// Installs the handler if it is not installed yet and makes it ignore the errors of the
// framework's current connection, opening it if need be. Call it on the message thread before
// an editor is made; it does nothing when there is no X display.
void containWindowSystemXErrors();

// The editor's other connection (the one that places the keyboard focus in a host's window):
// its errors are ignored too from containOwnConnectionXErrors, called once it is open, until
// endOwnConnectionXErrors, called once it is closed. One such connection at a time.
void containOwnConnectionXErrors(struct _XDisplay* display);
void endOwnConnectionXErrors(struct _XDisplay* display);

} // namespace talvo::ui
