// Reading an HTML page's bytes as browsers do: the encoding comes from the HTML standard's
// order and the encoding labels that browsers share.
#pragma once

#include <string>
#include <string_view>

namespace larkspire::scraping {

// The page as UTF-8 text, decoded by the first of: its byte-order mark; the charset of its
// Content-Type, read as a MIME type, when that label is known; the first <meta> (charset, or
// http-equiv Content-Type with content) in the page's first 1,024 bytes whose label is known;
// else UTF-8. A <meta> naming UTF-16 means UTF-8, and the labels of the "replacement" encoding
// count as unknown. UTF-8 bytes are returned as they are.
std::string decode_html(std::string_view body, std::string_view content_type);

}  // namespace larkspire::scraping
