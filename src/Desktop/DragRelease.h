#pragma once
#include <QObject>

// Keeps a drag and its data until the receiver of the drop has finished with
// them. Qt's exec returns at the drop, before another application has fetched
// the data, so the drag stays until the backend hears that receiver say it has
// finished; at the latest it goes after two minutes, once a promise's wait for
// its download is long over. This one hears nothing: only the time limit lets
// the drag go.
class DragRelease : public QObject
{
public:
    // A child of the drag, made before exec so a backend sees who the receiver is.
    explicit DragRelease(QObject *drag);

    // The drop went to a receiver: the drag goes once it has finished.
    void releaseWhenFinished();

    static constexpr int keepAtMostMs = 120000;

protected:
    // The receiver of the drop has finished with the data.
    void receiverFinished();

private:
    void release();

    bool m_finished = false;
    bool m_waiting = false;
};
