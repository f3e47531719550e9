// Reading listing pages where the program can stop it: the page reader, a small program built
// beside this one (app/page_reader_main.cpp), parses them in a process of its own that limits
// its own processor time and parser memory for each page, and this side kills it on cancel,
// past a wall-clock backstop or when it answers more than it may.
//
// Each page goes to the reader's standard input as its length in decimal digits, a line feed
// and its bytes. The answer on its standard output: for each link "L", the image field and the
// alt field, then "T" and a field for each text piece of the link's first h3; "E" at the end. A
// field is its length in decimal digits, ":" and its bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::scraping {

// The reader's file name in the assets folder.
inline constexpr const char* PAGE_READER_NAME = "larkspire_page_reader";
// The reader's exit status when the parse reached its memory cap.
inline constexpr int PAGE_READER_OUT_OF_MEMORY = 3;

// An a element whose href begins with "/memes/" and that holds an img, as the page writes it.
struct MemeLink {
    std::string image;                 // the first img's src, or its data-src when src is empty
    std::string alt;                   // that img's alt
    std::vector<std::string> heading;  // the text pieces of the link's first h3, unstripped

    bool operator==(const MemeLink&) const = default;
};

struct PageLimits {
    double cpu_seconds = 0;        // the reader's processor time
    std::size_t memory_bytes = 0;  // the parser's memory
    double wall_seconds = 0;       // a backstop for a reader that stalls
    std::size_t answer_bytes = 0;  // the most the reader may answer
};

struct PageRead {
    enum class Outcome { Read, TooComplex, Cancelled, Failed };
    Outcome outcome = Outcome::Failed;
    std::vector<MemeLink> links;  // Read: in document order
    std::string error;            // Failed: why, for the user ("the page reader failed (signal 11)")
};

// seams::page_reader_path(), else PAGE_READER_NAME in the assets folder.
std::filesystem::path page_reader_path();

// One page reader process, started at the first page and ended with the object. A page that
// does not end as read ends the process too; the next page starts another.
class PageReader {
public:
    explicit PageReader(const PageLimits& limits) : limits_(limits) {}
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;
    ~PageReader();

    // The meme links of html (UTF-8). cancel, when given, is asked every few milliseconds while
    // the reader works; true kills it.
    PageRead read(std::string_view html, const std::function<bool()>& cancel);

private:
    PageRead start();
    void end();
    PageRead ended(int status);  // the outcome of a reader that ended with status

    PageLimits limits_;
    int pid_ = -1;
    int socket_ = -1;
};

}  // namespace larkspire::scraping
