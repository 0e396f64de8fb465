#pragma once
#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

// Keeps a drag and its data until the receiver of the drop has finished with
// them. Qt's exec returns at the drop, before another application has fetched
// the data, so the drag stays until that receiver says it has finished
// (XdndFinished naming it: any other window's message is not about our drop);
// at the latest it goes after two minutes, once a promise's wait for its
// download is long over. Made before exec, so it sees who the receiver is.
class DragRelease : public QObject, public QAbstractNativeEventFilter
{
public:
    struct Atoms
    {
        std::uint32_t status = 0;   // XdndStatus: a window under the pointer answers
        std::uint32_t finished = 0; // XdndFinished
    };

    // A child of the drag; null atoms (no X11) watch nothing, so only the
    // time limit lets the drag go.
    DragRelease(QObject *drag, Atoms atoms);
    ~DragRelease() override;

    // The drop went to a receiver: the drag goes once it has finished.
    void releaseWhenFinished();

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

    static constexpr int keepAtMostMs = 120000;

private:
    void release();

    const Atoms m_atoms;
    std::uint32_t m_receiver = 0;
    bool m_finished = false;
    bool m_waiting = false;
};
