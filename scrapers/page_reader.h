// Reading listing pages where the program can stop it: the page reader, a small program built
// beside this one (app/page_reader_main.cpp), parses them in a process of its own that limits
// its own processor time and parser memory for each page, and this side kills it on cancel,
// past a wall-clock backstop or when it answers more than it may.
//
// Each page goes to the reader's standard input as its length in decimal digits, a line feed
// and its bytes. The reader answers on its standard output in records that the page's kind
// defines (scrapers/kym_page.h for the meme listing), which an AnswerReader reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace larkspire::scraping {

// The reader's file name in the assets folder.
inline constexpr const char* PAGE_READER_NAME = "larkspire_page_reader";
// The reader's exit status when the parse reached its memory cap.
inline constexpr int PAGE_READER_OUT_OF_MEMORY = 3;

// Reads the reader's answer for one page as it arrives.
class AnswerReader {
public:
    enum class State { More, Complete, Malformed };

    virtual ~AnswerReader() = default;
    // Reads on in what has been received of the answer so far, which only ever grows at its end.
    virtual State read(std::string_view received) = 0;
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
    std::string error;  // Failed: why, for the user ("the page reader failed (signal 11)")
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

    // Reads html (UTF-8); its answer goes to answer, which tells when it is complete. cancel, when
    // given, is asked every few milliseconds while the reader works; true kills it.
    PageRead read(std::string_view html, AnswerReader& answer, const std::function<bool()>& cancel);

private:
    // Whether the reader process started; why not, for the user, when it did not.
    struct Start {
        bool started = false;
        std::string error;
    };

    Start start();
    void end();
    PageRead ended(int status);  // the outcome of a reader that ended with status

    PageLimits limits_;
    int pid_ = -1;
    int socket_ = -1;
};

}  // namespace larkspire::scraping
