#pragma once
#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class GlobalKeyGrab;

// The one system-wide shortcut that opens and closes the panel. Main thread
// only.
class HotKey : public QObject
{
public:
    using Instant = std::chrono::steady_clock::time_point;

    explicit HotKey(QObject *parent = nullptr);
    ~HotKey() override;

    // Whether this session lets any key be grabbed system-wide (an X11
    // display); without it there is no fallback to try either.
    static bool available();

    // Called once per press with the instant the press was received.
    std::function<void(Instant)> onPress;

    // The stored key code and modifier mask. Replaces any earlier
    // registration; false (and a system-log line) when the combination cannot
    // be mapped or the system refuses it. (register is a C++ keyword.)
    bool registerKey(std::uint32_t keyCode, std::uint32_t modifiers);
    void unregister();
    bool isRegistered() const;

private:
    void press();

    std::unique_ptr<GlobalKeyGrab> m_grab;
};
