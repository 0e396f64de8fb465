/*
 * Feeds hand-made X client messages straight into the event filter and watches through a QPointer
 * when the drag object is deleted. The sender of the latest status message is the receiver whose
 * finished message counts. The drag goes once that message has come and releaseWhenFinished has
 * been called, in either order.
 */
#include "Desktop/X11/XdndRelease.h"

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

constexpr XdndRelease::Atoms atoms{301, 302};

void message(XdndRelease &release, std::uint32_t type, std::uint32_t sender)
{
    // With format 32 the payload is read as 32-bit words, and the first one names the window that
    // sent the message.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.type = type;
    event.data.data32[0] = sender;
    release.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}

// deleteLater from outside any event loop waits for this.
bool gone(const QPointer<QObject> &object)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return !object;
}

}

TEST(XdndRelease, TheDragGoesOnlyWhenItsOwnReceiverHasFinished)
{
    QPointer<QObject> drag = new QObject;
    auto *release = new XdndRelease(drag, atoms);
    message(*release, atoms.status, 0x400001); // the pointer passes over another window
    message(*release, atoms.status, 0x500001); // the receiver of the drop
    release->releaseWhenFinished();

    message(*release, atoms.finished, 0x400001); // another drag's receiver
    ASSERT_FALSE(gone(drag));

    message(*release, atoms.finished, 0x500001);
    EXPECT_TRUE(gone(drag));
}

TEST(XdndRelease, AReceiverThatFinishedBeforeTheDropReturnedLetsTheDragGoAtOnce)
{
    QPointer<QObject> drag = new QObject;
    auto *release = new XdndRelease(drag, atoms);
    message(*release, atoms.status, 0x500001);
    message(*release, atoms.finished, 0x500001);
    release->releaseWhenFinished();
    EXPECT_TRUE(gone(drag));
}
