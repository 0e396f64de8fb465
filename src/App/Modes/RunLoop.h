#pragma once

// Bounded runs of the GUI thread's event loop, for modes that wait on the
// main thread while timers and completions still have to be delivered.
namespace RunLoop {

void runFor(int ms);

}
