// What building the tree of an HTML page would cost, read in one cheap pass over its text.
#pragma once

#include <cstddef>
#include <string_view>

namespace larkspire::scraping {

// An HTML parser's tree building walks its stack of open elements for most tags, so its work
// grows with the number of tags and with how deep each one sits.
struct ParseCost {
    std::size_t depth = 0;  // the most elements open at once
    std::size_t work = 0;   // per tag: a fixed share, one more for each element the parser may
                            // build anew there, and the elements open at it
};

// The cost of parsing html, read up to the point where it passes either bound of limit. Both
// figures are upper bounds: an element counts as open until the parser would surely have closed
// it, and formatting elements that the parser would re-open (<b>, <i>, ...) count as open too.
ParseCost parse_cost(std::string_view html, const ParseCost& limit);

}  // namespace larkspire::scraping
