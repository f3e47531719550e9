/*
 * Checks TokenCache against fixed times passed into store and lookup, so no clock is read: the
 * latest store for a page wins, and lookup gives the stored value only while it is under 300
 * seconds old.
 */
#include "core/token_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using larkspire::TokenCache;
using larkspire::seams::TimePoint;

namespace {

// An arbitrary fixed instant; every time below is an offset from it.
const TimePoint CHECKED = TimePoint{} + 1'700'000'000s;

// Each entry serves its page for less than 300 seconds after its check; a new check of the
// page replaces the entry.
TEST(TokenCache, AnEntryServesItsPageForLessThan300Seconds) {
    TokenCache cache;
    cache.store("P1", false, CHECKED - 10s);
    // Stored after the entry from 10 s earlier, so P1 now holds true, checked at CHECKED.
    cache.store("P1", true, CHECKED);
    // Already 300 s old at CHECKED, so P2 is served only at earlier lookup times.
    cache.store("P2", false, CHECKED - 300s);
    struct Case {
        const char* name;
        const char* page;
        TimePoint now;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"just checked, replaced entry", "P1", CHECKED, true},
        {"fresh", "P1", CHECKED + 299'999ms, true},
        {"300 seconds old", "P1", CHECKED + 300s, std::nullopt},
        {"older", "P1", CHECKED + 1h, std::nullopt},
        {"other page, fresh", "P2", CHECKED - 1s, false},
        {"other page, 300 seconds old", "P2", CHECKED, std::nullopt},
        {"page never checked", "P3", CHECKED, std::nullopt},
    };
    // Worked case: P2 at CHECKED - 1s is 299 s old and gives false; at CHECKED it is 300 s old and
    // gives nothing.
    for (const Case& c : cases) EXPECT_EQ(cache.lookup(c.page, c.now), c.expected) << c.name;
    EXPECT_EQ(TokenCache().lookup("P1", CHECKED), std::nullopt);
}

}  // namespace
