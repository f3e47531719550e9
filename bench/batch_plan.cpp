// Planning a batch: 10,000 listed files, 100,000 posted names (half the listing among them),
// 30 days x 10 posting times. Prints the median of 25 runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/batch_plan.h"
#include "core/db.h"

using namespace larkspire;
using namespace larkspire::batch_plan;

// Builds the inputs once, then times only plan_batch over 25 runs and prints the median, minimum
// and maximum.
int main() {
    std::vector<std::string> listed;
    // Names run from img_000000.jpg to img_009999.jpg, zero-padded to six digits.
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "img_%06d.jpg", i);
        listed.emplace_back(name);
    }
    std::unordered_set<std::string> posted;
    // Every even index goes in, so 5,000 of the 10,000 listed names count as already posted.
    for (int i = 0; i < 10000; i += 2) posted.insert(listed[i]);
    // Adds old_0.jpg, old_1.jpg and so on until the set holds 100,000 names. None of them match a
    // listed name, so this adds 95,000.
    for (int i = 0; posted.size() < 100000; ++i) posted.insert("old_" + std::to_string(i) + ".jpg");

    db::PageRecord page;
    page.id = 1;
    page.post_times = "[[8, 0], [9, 30], [11, 0], [12, 30], [14, 0], [15, 30], [17, 0], [18, 30], "
                      "[20, 0], [21, 30]]";
    page.timezone = "America/New_York";
    page.start_date = std::nullopt;
    page.days_out = 30;
    page.caption_mode = "auto";

    // The clock is read once, outside the loop, so every run plans against the same now and today.
    const auto now = std::chrono::system_clock::now();
    const auto today = local_today();
    const CaptionChooser caption = [](const std::string& file) { return "Caption for " + file; };

    std::vector<double> ms;
    std::size_t items = 0;
    for (int run = 0; run < 25; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto result = plan_batch(page, listed, posted, now, today, caption);
        const auto t1 = std::chrono::steady_clock::now();
        // Only the last run's item count is kept for the printout.
        items = std::get<BatchPlan>(result).batch.size();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    // After sorting the 25 times, index 12 is the median, the front is the minimum and the back is
    // the maximum.
    std::sort(ms.begin(), ms.end());
    std::printf("batch planning: %zu listed, %zu posted, 30 days x 10 times -> %zu items: "
                "median %.3f ms (min %.3f, max %.3f)\n",
                listed.size(), posted.size(), items, ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
