#pragma once

namespace X11 {

// Whether another client owns the CLIPBOARD selection and fails to answer a
// TARGETS request within timeoutMs. Asked on a connection of its own, so it
// may run on any thread and never waits on the GUI thread's event queue.
// False when there is no owner or no display to ask.
bool clipboardOwnerHangs(int timeoutMs);

}
