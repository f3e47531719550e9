// Test environment helpers: a temporary HOME, trust in the test CA, and the seams put back
// around every test.
#pragma once

#include <filesystem>
#include <string>

namespace larkspire::testsupport {

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points HOME at a fresh temporary folder for the rest of the process. Create it before the
// first database call: the data folder is fixed once per process.
class TempHome : public TempDir {
public:
    TempHome();
};

// Switches the process to an ISO-8859-1 locale while it lives, as the program adopts the user's
// locale; the locale is built from the system's locale sources into a folder of its own
// (LOCPATH). Throws when it cannot be had.
class Latin1Locale {
public:
    Latin1Locale();
    ~Latin1Locale();
    Latin1Locale(const Latin1Locale&) = delete;
    Latin1Locale& operator=(const Latin1Locale&) = delete;

private:
    TempDir dir_;
};

// Puts every test seam back (seams::reset_all) before and after each test, the page reader
// seam then at this build's reader; every test executable's main calls it once.
void reset_seams_around_every_test();

// Points the page reader seam at this build's reader (the test executables are not beside it).
void use_built_page_reader();

// Makes the HTTP client trust the test CA (and only it).
void trust_test_ca();

// Writes bytes to a file, creating its parent folders.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace larkspire::testsupport
