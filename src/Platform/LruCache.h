#pragma once
#include <QHashFunctions>

#include <limits>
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

// A thread-safe memory cache that keeps at most `limit` entries, and entries
// whose costs (their bytes, say) add up to at most `costLimit`, and evicts the
// one used longest ago.
template<typename Key, typename Value, typename Hash = LruCacheHash>
class LruCache
{
public:
    explicit LruCache(std::size_t limit, std::size_t costLimit = std::numeric_limits<std::size_t>::max())
        : m_limit(limit), m_costLimit(costLimit)
    {
    }

    std::optional<Value> get(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_order.splice(m_order.begin(), m_order, it->second);
        return it->second->value;
    }

    // An entry costing more than the whole limit is not kept.
    void insert(const Key &key, Value value, std::size_t cost = 0)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_cost -= it->second->cost;
            m_order.erase(it->second);
            m_index.erase(it);
        }
        if (m_limit == 0 || cost > m_costLimit)
            return;
        m_order.push_front(Entry{key, std::move(value), cost});
        m_index.emplace(key, m_order.begin());
        m_cost += cost;
        while (m_order.size() > m_limit || m_cost > m_costLimit) {
            m_cost -= m_order.back().cost;
            m_index.erase(m_order.back().key);
            m_order.pop_back();
        }
    }

    void remove(const Key &key)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_index.find(key); it != m_index.end()) {
            m_cost -= it->second->cost;
            m_order.erase(it->second);
            m_index.erase(it);
        }
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_order.clear();
        m_index.clear();
        m_cost = 0;
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_order.size();
    }

    std::size_t cost() const
    {
        std::lock_guard lock(m_mutex);
        return m_cost;
    }

private:
    struct Entry
    {
        Key key;
        Value value;
        std::size_t cost;
    };
    const std::size_t m_limit;
    const std::size_t m_costLimit;
    std::size_t m_cost = 0;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order; // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> m_index;
};
