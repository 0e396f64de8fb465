#pragma once
#include <QAbstractNativeEventFilter>
#include <qwindowdefs.h>

#include <cstdint>
#include <functional>

// Tells when the user activates another window: _NET_ACTIVE_WINDOW changes on
// the root window, whose property changes it selects in addition to whatever
// Qt selected.
class ActiveWindowFilter : public QAbstractNativeEventFilter
{
public:
    // Installs itself; onChange gets the newly active window, 0 for none.
    explicit ActiveWindowFilter(std::function<void(WId window)> onChange);
    ~ActiveWindowFilter() override;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    const std::function<void(WId)> m_onChange;
    std::uint32_t m_root = 0;
    std::uint32_t m_active = 0;
};
