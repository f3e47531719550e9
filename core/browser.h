// Opening a link in the user's default browser.
#pragma once

#include <string>

namespace larkspire::browser {

// Hands an http(s) link to the platform's opener (or a test's: seams::set_browser_opener); true
// when the opener reports that it started. Links of any other scheme are refused (false)
// without reaching the opener.
bool open_url(const std::string& url);

// The platform's opener: starts "open" (macOS) or "xdg-open" (other systems) detached, with the
// link as its single argument; no shell is involved.
bool open_with_platform(const std::string& url);

}  // namespace larkspire::browser
