// A Know Your Meme listing page as the page reader reads it: the reader (app/page_reader_main.cpp)
// finds the page's meme links in its parsed tree and answers them as records, which the program
// reads back as they arrive (scrapers/page_reader.h).
//
// The records: for each link "L", the image field and the alt field, then "T" and a field for each
// text piece of the link's first h3; "E" at the end. A field is its length in decimal digits, ":"
// and its bytes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gumbo.h>

#include "scrapers/page_reader.h"

namespace larkspire::kym_page {

// An a element whose href begins with "/memes/" and that holds an img, as the page writes it.
struct MemeLink {
    std::string image;                 // the first img's src, or its data-src when src is empty
    std::string alt;                   // that img's alt
    std::vector<std::string> heading;  // the text pieces of the link's first h3, unstripped

    bool operator==(const MemeLink&) const = default;
};

// In the reader: writes the records of the page's meme links, in document order, to out.
void write_meme_links(const GumboNode* root, std::FILE* out);

// In the program: the records of one page's answer, read as they arrive.
class MemeLinkRecords : public scraping::AnswerReader {
public:
    State read(std::string_view received) override;

    // The links read, in document order.
    std::vector<MemeLink> take_links() { return std::move(links_); }

private:
    std::size_t pos_ = 0;  // the first record not yet read
    std::vector<MemeLink> links_;
};

}  // namespace larkspire::kym_page
