#pragma once
#include "Desktop/DragRelease.h"

// Keeps a drag and its data until the receiver of its drop has finished with
// them: the drag's exec returns at the drop, before another application has
// fetched the data. Without X11 they stay two minutes.
namespace DragKeeper {

// Before the drag runs, so the receiver is seen; the release is the drag's
// child. After a drop, its releaseWhenFinished lets the drag go once the
// receiver has finished.
DragRelease *watch(QObject *drag);

}
