// The window's token cache: the outcome of the last token check of each page, by fb_page_id.
// An entry serves its page for TOKEN_CACHE_SECONDS after its check and is replaced only by the
// next check; nothing removes one.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "core/seams.h"

namespace larkspire {

class TokenCache {
public:
    // How long a token check serves the same page, in seconds.
    static constexpr double TOKEN_CACHE_SECONDS = 300;

    // The token's state from the check of `fb_page_id`, when that check was made less than
    // TOKEN_CACHE_SECONDS before `now`; else nothing.
    std::optional<bool> lookup(const std::string& fb_page_id, seams::TimePoint now) const;
    // Keeps a check's outcome; `checked_at` is the time taken just before the check.
    void store(const std::string& fb_page_id, bool token_valid, seams::TimePoint checked_at);

private:
    struct TokenCacheEntry {
        bool token_valid = false;
        double checked_at = 0;  // seconds since the Unix epoch, with fraction
    };
    std::unordered_map<std::string, TokenCacheEntry> entries_;
};

}  // namespace larkspire
