/*
 * Backs the test executables' shared environment: TempDir makes a folder with mkdtemp and removes
 * it when destroyed, TempHome points HOME at one, and Latin1Locale builds an ISO-8859-1 locale
 * into its own TempDir. A gtest listener resets every seam when each test starts and ends, and
 * small helpers read and write whole files.
 */
#include "tests/support/test_env.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/config.h"
#include "core/seams.h"
#include "tests/support/tls.h"

namespace larkspire::testsupport {

TempDir::TempDir() {
    // mkdtemp rewrites the six X's in place, so the template must be a writable array rather than
    // a string literal.
    char tmpl[] = "/tmp/larkspire-test-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) throw std::runtime_error("cannot make a temporary folder");
    path_ = dir;
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing, for instance when the test
    // already removed the folder.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() { ::setenv("HOME", path().c_str(), 1); }

namespace {

class SeamReset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // reset_all clears the page reader seam too, so it is pointed back at the built reader
        // after every reset at a test's start.
        seams::reset_all();
        use_built_page_reader();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { seams::reset_all(); }
};

}  // namespace

void reset_seams_around_every_test() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamReset);
}

void use_built_page_reader() { seams::set_page_reader_path(LARKSPIRE_PAGE_READER); }

void trust_test_ca() { larkspire::endpoints().ca_bundle = test_certificates().ca_cert.string(); }

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Checked after the write, so both a failed open and a failed write throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

Latin1Locale::Latin1Locale() {
    const auto target = dir_.path() / "en_US.ISO-8859-1";
    const std::string command = "localedef -c -i en_US -f ISO-8859-1 '" + target.string() + "' >/dev/null 2>&1";
    // The exit status of localedef is ignored; the setlocale and isalnum check below decides
    // whether the locale took.
    std::system(command.c_str());
    ::setenv("LOCPATH", dir_.path().c_str(), 1);
    // é must be a letter there, or the locale did not take.
    if (!std::setlocale(LC_ALL, "en_US.ISO-8859-1") || !std::isalnum(0xE9)) {
        // The process goes back to the C locale before throwing, as the destructor would.
        std::setlocale(LC_ALL, "C");
        throw std::runtime_error("no ISO-8859-1 locale: " + command);
    }
}

Latin1Locale::~Latin1Locale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

}  // namespace larkspire::testsupport
