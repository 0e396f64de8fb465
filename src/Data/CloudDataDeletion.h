#pragma once
#include <QString>

// Asks the application's server to delete everything it holds for this
// device. Blocking: never call it on the GUI thread.
namespace CloudDataDeletion {

struct Outcome {
    enum class Kind { deleted, pending, failed };
    Kind kind = Kind::failed;
    QString message; // failed
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

Outcome request();

}
