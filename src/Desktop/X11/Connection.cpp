/*
 * Looks up Qt's connection afresh on each call and resolves atom names over it. The display test
 * is separate and uses a short-lived connection, so it works before the application object exists.
 */
#include "Desktop/X11/Connection.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

std::optional<X11::Connection> X11::connection()
{
    auto *app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!app || !app->connection())
        return std::nullopt;
    const xcb_setup_t *setup = xcb_get_setup(app->connection());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem)
        return std::nullopt;
    return Connection{app->connection(), app->display(), it.data->root};
}

bool X11::displayOpens()
{
    // xcb_connect returns an object even on failure, so the error check decides and the disconnect
    // is due either way.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
}

std::uint32_t X11::atom(const char *name)
{
    static QMutex mutex;
    static QHash<QByteArray, std::uint32_t> cache;
    const auto x = connection();
    if (!x)
        return XCB_ATOM_NONE;
    // Held through the server round trip, so two threads asking for one new name do not both
    // intern it.
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    auto cookie = xcb_intern_atom(x->xcb, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(x->xcb, cookie, nullptr);
    const std::uint32_t value = reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failed lookup is not cached, so the next call asks again.
    if (value != XCB_ATOM_NONE)
        cache.insert(name, value);
    return value;
}
