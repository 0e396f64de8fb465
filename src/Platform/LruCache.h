/*
 * Pairs a list in order of use with a hash index of iterators into it, so that lookup, move to
 * front and eviction take constant time on average. Each change must keep exactly one index entry
 * per list entry. Public methods hold the mutex for their whole run; get reorders the list, so
 * readers lock like writers.
 */
#pragma once
#include <QHashFunctions>

#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

// Hashes with qHash, which Qt defines for its own types.
struct LruCacheHash
{
    template<typename Key>
    std::size_t operator()(const Key &key) const { return qHash(key); }
};

// A thread-safe memory cache that keeps at most `limit` entries and evicts
// the one used longest ago.
template<typename Key, typename Value, typename Hash = LruCacheHash>
class LruCache
{
public:
    explicit LruCache(std::size_t limit) : m_limit(limit) {}

    std::optional<Value> get(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        // Splicing relinks the node without copying it, so the iterator in the index stays valid.
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->second;
    }

    void insert(const Key &key, Value value)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            it->second->second = std::move(value);
            m_order.splice(m_order.begin(), m_order, it->second);
            return;
        }
        if (m_limit == 0)
            return;
        m_order.emplace_front(key, std::move(value));
        m_index.emplace(key, m_order.begin());
        while (m_order.size() > m_limit) {
            // The index entry goes first, because its key is read from the list node that pop_back
            // destroys. With a limit of 2, inserting a third key drops the one at the back.
            m_index.erase(m_order.back().first);
            m_order.pop_back();
        }
    }

    void remove(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_order.erase(it->second);
            m_index.erase(it);
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_order.clear();
        m_index.clear();
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }

private:
    using Entry = std::pair<Key, Value>;
    const std::size_t m_limit;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
};
