#pragma once

// What the desktop shows of the program: its name to the session and its icon
// on every window. Applied once, right after the application object exists.
namespace AppIdentity {

void apply();

}
