#pragma once

class QObject;

// Keeps a drag and its data until the receiver of its drop has finished with
// them: the drag's exec returns at the drop, before another application has
// fetched the data. Without X11 they stay two minutes.
namespace DragKeeper {

// Before the drag runs, so the receiver is seen; the handle is the drag's child.
QObject *watch(QObject *drag);
// After a drop: the drag goes once its receiver has finished.
void releaseWhenFinished(QObject *handle);

}
