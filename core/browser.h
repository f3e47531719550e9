// Opening a link in the user's default browser.
#pragma once

#include <functional>
#include <string>

namespace larkspire::browser {

using Opener = std::function<bool(const std::string& url)>;

// Hands an http(s) link to the current opener; true when the opener reports that it started.
// Links of any other scheme are refused (false) without reaching the opener's platform program.
bool open_url(const std::string& url);

// The platform's opener: starts "open" (macOS) or "xdg-open" (other systems) detached, with the
// link as its single argument; no shell is involved.
bool open_with_platform(const std::string& url);

namespace testing {
// Replaces the opener for the rest of the process; an empty function restores the platform's.
void set_opener(Opener opener);
}  // namespace testing

}  // namespace larkspire::browser
