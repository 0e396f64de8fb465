/*
 * Pins down which entry a cache gives up when it exceeds its limit on entries or on summed costs,
 * and that the entry limit holds with several threads. Reading an entry renews it, so the order of
 * calls decides who is evicted.
 */
#include "Platform/LruCache.h"

#include <QString>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(LruCache, EvictsTheEntryUsedLongestAgo)
{
    LruCache<QString, int> cache(2);
    cache.insert(QStringLiteral("a"), 1);
    cache.insert(QStringLiteral("b"), 2);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1); // a is now the newest
    cache.insert(QStringLiteral("c"), 3);
    EXPECT_EQ(cache.get(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(cache.get(QStringLiteral("a")), 1);
    EXPECT_EQ(cache.get(QStringLiteral("c")), 3);
    cache.insert(QStringLiteral("c"), 4); // replacing keeps the count
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_EQ(cache.get(QStringLiteral("c")), 4);
    cache.remove(QStringLiteral("a"));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(LruCache, KeepsTheCostsWithinTheirLimitToo)
{
    // At most 10 entries and a total cost of 100; here the cost is reached first.
    LruCache<QString, int> cache(10, 100);
    cache.insert(QStringLiteral("a"), 1, 40);
    cache.insert(QStringLiteral("b"), 2, 40);
    cache.get(QStringLiteral("a"));
    // Three times 40 would make 120, so one entry goes and 80 remains.
    cache.insert(QStringLiteral("c"), 3, 40); // b, used longest ago, goes
    EXPECT_EQ(cache.get(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(cache.cost(), 80u);
    // 80 less the old 40 plus the new 10 gives 50.
    cache.insert(QStringLiteral("a"), 4, 10); // replacing counts the new cost only
    EXPECT_EQ(cache.cost(), 50u);
    cache.insert(QStringLiteral("huge"), 5, 101); // never fits: not kept, nothing evicted
    EXPECT_EQ(cache.get(QStringLiteral("huge")), std::nullopt);
    EXPECT_EQ(cache.count(), 2u);
    cache.remove(QStringLiteral("c"));
    EXPECT_EQ(cache.cost(), 10u);
    cache.clear();
    EXPECT_EQ(cache.cost(), 0u);
}

TEST(LruCache, StaysWithinItsLimitUnderConcurrentUse)
{
    LruCache<int, int> cache(64);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                // Each thread has its own key range, so 40000 distinct keys go in and the cache
                // must end exactly full.
                cache.insert(t * 10000 + i, i);
                cache.get(t * 10000 + i / 2);
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(cache.count(), 64u);
}
