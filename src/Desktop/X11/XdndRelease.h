#pragma once
#include "Desktop/DragRelease.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

// Hears the receiver of an XDND drop: the window whose XdndStatus came last
// is the receiver, and only its XdndFinished counts (any other window's message
// is not about our drop).
class XdndRelease : public DragRelease, public QAbstractNativeEventFilter
{
public:
    struct Atoms
    {
        std::uint32_t status = 0;   // XdndStatus: a window under the pointer answers
        std::uint32_t finished = 0; // XdndFinished
    };

    XdndRelease(QObject *drag, Atoms atoms);
    ~XdndRelease() override;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    const Atoms m_atoms;
    std::uint32_t m_receiver = 0;
};
