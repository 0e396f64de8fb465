#pragma once
#include "Platform/QoS.h"

#include <functional>

class QObject;

namespace Dispatch {

// Queued to the GUI thread's event loop; runs after the current event.
void main(std::function<void()> fn);

// Runs fn after ms milliseconds on the context's thread (the GUI thread for
// GUI objects). Destroying the context first cancels it; a null context means
// the application object. May be called from any thread.
void after(int ms, QObject *context, std::function<void()> fn);

// Runs fn on the global pool of that class. Each pool keeps about one worker
// per core busy and adds workers while its tasks block, so tasks may wait on
// each other's results; idle workers exit after a while.
void async(QoS qos, std::function<void()> fn);

// For the end of the program, before the process's exit takes down the
// libraries' state that tasks use: the global pools drop what is queued and
// what is submitted later, and their running tasks get up to waitMs in all
// to return.
void finish(int waitMs);

}
