/*
 * Keeps each page's last token-check outcome with its time in epoch seconds; lookup serves it only
 * while its age is under TOKEN_CACHE_SECONDS.
 */
#include "core/token_cache.h"

#include <chrono>

namespace larkspire {

namespace {

double epoch_seconds(seams::TimePoint time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

std::optional<bool> TokenCache::lookup(const std::string& fb_page_id, seams::TimePoint now) const {
    const auto it = entries_.find(fb_page_id);
    // The comparison is strict: a check at 1000.0 still serves at 1299.9 but not at 1300.0.
    if (it != entries_.end() && epoch_seconds(now) - it->second.checked_at < TOKEN_CACHE_SECONDS) {
        return it->second.token_valid;
    }
    return std::nullopt;
}

void TokenCache::store(const std::string& fb_page_id, bool token_valid, seams::TimePoint checked_at) {
    // Overwrites any earlier entry for the page.
    entries_[fb_page_id] = {token_valid, epoch_seconds(checked_at)};
}

}  // namespace larkspire
