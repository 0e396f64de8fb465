#pragma once
#include <QString>

// What the session lets us do for the user, and what the target application
// has focused.
namespace Accessibility {

// Pasting for the user needs synthetic keys: true on an X11 display whose
// server offers XTEST, false elsewhere (then Enter only copies).
bool isProcessTrusted();

// What to tell a user whose session cannot paste for them, in the words
// every text about it uses.
inline const QString pastingNeeds = QStringLiteral("Pasting for you needs an X11 session with the XTEST extension.");

enum class Focus { textField, notTextField, unknown };

// Starts asking, through AT-SPI on a worker thread, which element of the
// application with this process id has the keyboard focus. Ask before our own
// panel shows: while it is up, the target may report no focus at all.
void probe(qint64 pid);

// The last answer of a probe for this process id; unknown while none came,
// when the application has no accessibility tree, or for another process.
Focus focusOf(qint64 pid);

// When the application names no focused element: the desktop and the file
// managers (by their WM_CLASS class) take no text, so the image is kept on the
// clipboard; anything else is unknown.
Focus withoutFocusedElement(const QString &windowClass, bool desktopWindow);

// The rule for one focused element: its AT-SPI role name (as
// atspi_role_get_name gives it) and whether its state set says editable.
Focus classify(const QString &roleName, bool editable);

}
