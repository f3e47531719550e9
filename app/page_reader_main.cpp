// The page reader: parses the listing pages that arrive on standard input, one after the other,
// and writes each page's meme links to standard output, as scrapers/kym_page.h writes them.
// Each page is read under limits the reader sets on itself before it starts on the page: its
// processor time and the parser's memory, counted as the allocator holds it. Whatever the page,
// the reader ends at a limit.
//
//   larkspire_page_reader <processor milliseconds per page> <parser memory bytes per page>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <gumbo.h>

#include "core/platform.h"
#include "core/text.h"
#include "scrapers/kym_page.h"
#include "scrapers/page_reader.h"

namespace {

namespace platform = larkspire::platform;
using larkspire::scraping::PAGE_READER_OUT_OF_MEMORY;

constexpr int FAILED = 2;

// ---- Limits

std::size_t g_memory_cap = 0;
std::size_t g_memory_used = 0;
std::size_t g_memory_peak = 0;  // the most the page's parse has held so far

// After a page whose parse held more, what the allocator keeps free goes back to the system. An
// ordinary listing page (150 KB, 20 entries) holds about 1.6 MiB, which the allocator may as well
// keep for the next page: given back after each, it costs the next page faults and system time.
// Ten times that is a page of another kind.
constexpr std::size_t RELEASE_AFTER_BYTES = std::size_t(16) << 20;

// The parser's blocks, on a list so that a page's tree is freed at once: gumbo's own destroy
// recurses once per level of nesting.
struct alignas(std::max_align_t) Block {
    Block* prev;
    Block* next;
};
Block g_blocks{&g_blocks, &g_blocks};

void unlink(Block* block) {
    block->prev->next = block->next;
    block->next->prev = block->prev;
    g_memory_used -= platform::allocated_bytes(block);
}

void* allocate(void*, std::size_t size) {
    if (size > g_memory_cap - g_memory_used) ::_exit(PAGE_READER_OUT_OF_MEMORY);
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
    if (!block) ::_exit(PAGE_READER_OUT_OF_MEMORY);
    const std::size_t bytes = platform::allocated_bytes(block);
    if (bytes > g_memory_cap - g_memory_used) ::_exit(PAGE_READER_OUT_OF_MEMORY);
    *block = Block{&g_blocks, g_blocks.next};
    g_blocks.next->prev = block;
    g_blocks.next = block;
    g_memory_used += bytes;
    g_memory_peak = std::max(g_memory_peak, g_memory_used);
    return block + 1;
}

void deallocate(void*, void* ptr) {
    if (!ptr) return;
    Block* block = static_cast<Block*>(ptr) - 1;
    unlink(block);
    std::free(block);
}

void free_all_blocks() {
    while (g_blocks.next != &g_blocks) {
        Block* block = g_blocks.next;
        unlink(block);
        std::free(block);
    }
}

// Signals that a parent blocked or ignored are restored: the limits below end the process by
// them. A process ended at a limit leaves no core file behind.
bool prepare_limits() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPROF);
    sigaddset(&signals, SIGXCPU);
    const rlimit no_core{0, 0};
    return ::sigprocmask(SIG_UNBLOCK, &signals, nullptr) == 0 && ::signal(SIGPROF, SIG_DFL) != SIG_ERR &&
           ::signal(SIGXCPU, SIG_DFL) != SIG_ERR && ::setrlimit(RLIMIT_CORE, &no_core) == 0;
}

// Gives the next page that much processor time (none: 0): a profiling timer whose signal ends
// the process at the limit, and RLIMIT_CPU a second or two behind it.
bool limit_processor_time(long milliseconds) {
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
    if (::setitimer(ITIMER_PROF, &timer, nullptr) != 0) return false;
    if (milliseconds == 0) return true;

    rusage used{};
    rlimit cpu{};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &cpu) != 0) return false;
    const auto seconds =
        static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + milliseconds / 1000 + 2);
    cpu.rlim_cur = cpu.rlim_max == RLIM_INFINITY || seconds < cpu.rlim_max ? seconds : cpu.rlim_max;
    return ::setrlimit(RLIMIT_CPU, &cpu) == 0;
}

// Reads n bytes into out; false when standard input ends first.
bool read_exactly(std::size_t n, std::string& out) {
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(STDIN_FILENO, out.data() + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The length line before a page: decimal digits and a line feed. Nothing at the end of input.
std::optional<std::size_t> read_length() {
    std::size_t length = 0;
    std::string c;
    for (int digits = 0;; ++digits) {
        if (!read_exactly(1, c)) {
            if (digits == 0) return std::nullopt;
            ::_exit(FAILED);
        }
        if (c[0] == '\n' && digits > 0) return length;
        if (!larkspire::text::is_ascii_digit(c[0]) || digits >= 12) ::_exit(FAILED);
        length = length * 10 + static_cast<std::size_t>(c[0] - '0');
    }
}

// A positive whole number, or 0.
unsigned long long positive_number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return errno != 0 || end == text || *end != '\0' || text[0] == '-' ? 0 : value;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return FAILED;
    const unsigned long long milliseconds = positive_number(argv[1]);
    g_memory_cap = static_cast<std::size_t>(positive_number(argv[2]));
    if (milliseconds == 0 || g_memory_cap == 0 || !prepare_limits()) return FAILED;

    // Errors are not recorded: each record copies the open-element stack, which grows without
    // bound on a deeply nested page.
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &allocate;
    options.deallocator = &deallocate;
    options.max_errors = 0;
    std::string html;
    while (const auto length = read_length()) {
        if (!read_exactly(*length, html)) ::_exit(FAILED);
        if (!limit_processor_time(static_cast<long>(milliseconds))) ::_exit(FAILED);
        const GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
        if (!output) ::_exit(FAILED);
        larkspire::kym_page::write_meme_links(output->root, stdout);
        if (std::fflush(stdout) != 0 || !limit_processor_time(0)) ::_exit(FAILED);
        free_all_blocks();
        if (g_memory_peak > RELEASE_AFTER_BYTES) platform::release_free_memory();
        g_memory_peak = 0;
    }
    ::_exit(0);
}
