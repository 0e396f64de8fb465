#pragma once

namespace Dispatch {

// Quality of service of background work: lower classes run at a lower
// scheduling priority.
enum class QoS { userInteractive, userInitiated, utility, background };

// Applies the class to the calling thread and names it (at most 15 bytes).
void applyToCurrentThread(QoS qos, const char *name);

}
