/*
 * Checks the shared cancel flag once, just before the work starts; a cancel made later does not
 * interrupt work already running.
 */
#include "Platform/WorkItem.h"

WorkItem::WorkItem(std::function<void()> fn)
    : m_state(std::make_shared<State>())
{
    m_state->fn = std::move(fn);
}

void WorkItem::operator()() const
{
    if (!m_state->cancelled.load(std::memory_order_acquire) && m_state->fn)
        m_state->fn();
}

void WorkItem::cancel() const
{
    m_state->cancelled.store(true, std::memory_order_release);
}

bool WorkItem::isCancelled() const
{
    return m_state->cancelled.load(std::memory_order_acquire);
}
