#pragma once
#include <atomic>
#include <functional>
#include <memory>

// A unit of work that can be cancelled before it runs. Copies share one state,
// so the copy handed to a queue sees a cancel made through the kept one.
class WorkItem
{
public:
    explicit WorkItem(std::function<void()> fn);

    // Runs the work unless it was cancelled.
    void operator()() const;
    void cancel() const;
    bool isCancelled() const;

private:
    struct State
    {
        std::function<void()> fn;
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<State> m_state;
};
