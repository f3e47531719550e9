// Shared pieces of the scraper tests: a trusted fake image host, recorded reports and pauses.
#pragma once

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "core/seams.h"
#include "scrapers/download.h"
#include "tests/support/fake_server.h"
#include "tests/support/test_env.h"

namespace larkspire::scraping {
// A long text as its start and its size, so that a failure's message stays readable.
inline std::string shown(const std::string& text) {
    return text.size() <= 200 ? text
                              : text.substr(0, 200) + "... (" + std::to_string(text.size()) + " bytes)";
}
inline void PrintTo(const ScrapedItem& i, std::ostream* os) {
    *os << "{" << shown(i.url) << ", " << shown(i.title) << "}";
}
inline void PrintTo(const DownloadResult& r, std::ostream* os) {
    *os << "{" << r.downloaded << ", " << r.skipped << ", " << r.errors << "}";
}
inline void PrintTo(const ScrapeResult& r, std::ostream* os) {
    *os << "{" << r.source.value_or("<none>") << ", " << r.output_dir << ", " << r.downloaded << ", " << r.skipped
        << ", " << r.failed << "}";
}
}  // namespace larkspire::scraping

namespace larkspire::testsupport {

// (message, current, total, done)
using Report = std::tuple<std::string, int, int, bool>;

class ScraperTest : public ::testing::Test {
protected:
    void SetUp() override {
        trust_test_ca();
        seams::set_pause([this](seams::Seconds s) { pauses.push_back(s.count()); });
    }

    scraping::ProgressCallback recorder() {
        return [this](const std::string& m, int c, int t, bool d) { reports.emplace_back(m, c, t, d); };
    }

    // Serves body under path with the given content type (none when empty).
    void serve(const std::string& path, const std::string& body, const std::string& content_type) {
        server.on("GET", path, [body, content_type](const RecordedRequest&, httplib::Response& res) {
            if (content_type.empty()) {
                res.body = body;
            } else {
                res.set_content(body, content_type);
            }
        });
    }

    std::string url(const std::string& path) const { return server.base_url() + path; }

    std::vector<std::filesystem::path> files_in(const std::filesystem::path& folder) const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

    FakeServer server;
    TempDir temp;
    std::vector<Report> reports;
    std::vector<double> pauses;
};

}  // namespace larkspire::testsupport
