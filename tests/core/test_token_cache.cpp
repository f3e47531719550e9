#include "core/token_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;
using larkspire::TokenCache;
using larkspire::seams::TimePoint;

namespace {

const TimePoint kChecked = TimePoint{} + 1'700'000'000s;

// Each entry serves its page for less than 300 seconds after its check; a new check of the
// page replaces the entry.
TEST(TokenCache, AnEntryServesItsPageForLessThan300Seconds) {
    TokenCache cache;
    cache.store("P1", false, kChecked - 10s);
    cache.store("P1", true, kChecked);
    cache.store("P2", false, kChecked - 300s);
    struct Case {
        const char* name;
        const char* page;
        TimePoint now;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"just checked, replaced entry", "P1", kChecked, true},
        {"fresh", "P1", kChecked + 299'999ms, true},
        {"300 seconds old", "P1", kChecked + 300s, std::nullopt},
        {"older", "P1", kChecked + 1h, std::nullopt},
        {"other page, fresh", "P2", kChecked - 1s, false},
        {"other page, 300 seconds old", "P2", kChecked, std::nullopt},
        {"page never checked", "P3", kChecked, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(cache.lookup(c.page, c.now), c.expected) << c.name;
    EXPECT_EQ(TokenCache().lookup("P1", kChecked), std::nullopt);
}

}  // namespace
