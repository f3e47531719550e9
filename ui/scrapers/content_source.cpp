/*
 * Defines the three source descriptions as function-local statics, each built on its first call
 * with designated initializers and returned by reference, so its address stays fixed for the life
 * of the process. all() gathers those addresses in sidebar order. Fields a source leaves out keep
 * the struct's defaults: memes has no source card fields, and shorts has no filter labels,
 * captions text or tip. The placeholder and filter-label fields are captureless lambdas converted
 * to plain function pointers, so the domain and the option lists are read each time the pointer is
 * called, not when the static is built. Each scrape lambda maps the RunInputs fields onto its
 * scraper's own parameter list.
 */
#include "ui/scrapers/content_source.h"

#include "core/config.h"
#include "scrapers/kym_scraper.h"
#include "scrapers/scraper.h"
#include "scrapers/yt_scraper.h"
#include "ui/qt_text.h"

namespace larkspire {

namespace {

// Takes `first` of each entry in iteration order, so the labels follow the options container's own
// order. Works for any range of pairs, and an empty container gives an empty list.
template <class Options>
std::vector<std::string> labels_of(const Options& options) {
    std::vector<std::string> labels;
    for (const auto& option : options) labels.push_back(option.first);
    return labels;
}

}  // namespace

// C++ initializes the local static exactly once, on the first call, even when several threads call
// at once; later calls return the same object.
const ContentSource& ContentSource::reddit() {
    static const ContentSource source{
        .tool_text = "Reddit Scraper",
        .title = "Reddit Image Scraper",
        .subtitle = "Download images from any subreddit",
        .source_card_title = "Subreddit",
        .source_placeholder =
            [] {
                // Captures nothing, so the lambda converts to the QString(*)() field. endpoints()
                // is read on each call; the result is "e.g. pugs, " plus the configured Reddit
                // domain plus "/r/memes, r/funny".
                return "e.g. pugs, " + qs(endpoints().reddit_domain) +
                       "/r/memes, r/funny";
            },
        .source_hint = "Paste a subreddit URL or just type the name",
        .source_empty_message = "Enter a subreddit first",
        .filter_labels = [] { return labels_of(scraper::FILTER_OPTIONS); },
        .filter_default = "Top All Time",
        .count_label = "Max images:",
        .count_default = "200",
        .count_range_hint = "(up to 1,000)",
        .count_max = 1000,
        .count_message = "Enter a valid number for max images",
        .captions_text = "Save Reddit post titles as captions",
        .folder_placeholder = "Auto-generated from subreddit name",
        .folder_hint = "Leave blank to auto-save to Desktop/<subreddit>/",
        .idle_text = "Ready to scrape",
        .action_text = "Scrape Images",
        .running_text = "Scraping...",
        .assign_explanation = "Assign this folder to a page so you can schedule these images.",
        .tip =
            "Tip: With captions enabled, set your page's caption mode to \"From captions.txt\" to use "
            "Reddit titles as post captions.",
        .cancelled_text = "Scrape cancelled",
        .empty_before = "No images found in r/",
        .empty_after = ". Try a different filter or subreddit.",
        .done_noun = "images",
        .scrape =
            [](const RunInputs& in, const scraping::ProgressCallback& progress,
               const scraping::CancelCheck& cancel_check) {
                // Passes the stripped subreddit text, the chosen filter label, the clamped count
                // and the optional folder, with the captions flag last as the scraper expects.
                return scraper::scrape_subreddit(in.raw_input, in.filter_name, in.count, in.output_dir,
                                                 progress, cancel_check, in.save_captions);
            },
    };
    return source;
}

// There is no source card here: source_card_title, source_placeholder, source_hint and
// source_empty_message stay nullptr.
const ContentSource& ContentSource::memes() {
    static const ContentSource source{
        .tool_text = "Know Your Meme Scraper",
        .title = "Meme Scraper",
        .subtitle = "Download memes from Know Your Meme",
        .filter_labels = [] { return labels_of(kym_scraper::FILTER_OPTIONS); },
        .filter_default = "Popular",
        .count_label = "Max images:",
        .count_default = "200",
        .count_range_hint = "(up to 1,000)",
        .count_max = 1000,
        .count_message = "Enter a valid number for max images",
        .captions_text = "Save meme titles as captions",
        .folder_placeholder = "Auto-saved to Desktop/KnowYourMeme/",
        .folder_hint = "Leave blank to auto-save to Desktop/KnowYourMeme/",
        .idle_text = "Ready to scrape",
        .action_text = "Scrape Memes",
        .running_text = "Scraping...",
        .assign_explanation = "Assign this folder to a page so you can schedule these images.",
        .tip =
            "Tip: With captions enabled, set your page's caption mode to \"From captions.txt\" to use "
            "meme titles as post captions.",
        .cancelled_text = "Scrape cancelled",
        .empty_before = "No memes found. Try a different filter.",
        .empty_after = nullptr,
        .done_noun = "memes",
        .scrape =
            [](const RunInputs& in, const scraping::ProgressCallback& progress,
               const scraping::CancelCheck& cancel_check) {
                // raw_input is not passed, because this source reads no source text; only filter,
                // count, folder and captions reach the scraper.
                return kym_scraper::scrape_kym(in.filter_name, in.count, in.output_dir, progress,
                                               cancel_check, in.save_captions);
            },
    };
    return source;
}

// filter_labels, filter_default, captions_text and tip are left at nullptr, so this panel gets no
// sort row, no captions row and no tip.
const ContentSource& ContentSource::shorts() {
    static const ContentSource source{
        .tool_text = "YouTube Shorts Scraper",
        .title = "YouTube Shorts Scraper",
        .subtitle = "Download Shorts from any YouTube channel",
        .source_card_title = "Channel",
        .source_placeholder =
            [] {
                return "e.g. @Tamberlyn, " + qs(endpoints().youtube_domain) +
                       "/@Tamberlyn";
            },
        .source_hint = "Paste a YouTube channel URL or just type the @handle",
        .source_empty_message = "Enter a channel first",
        .count_label = "Max videos:",
        .count_default = "50",
        .count_range_hint = "(up to 200)",
        .count_max = 200,
        .count_message = "Enter a valid number for max videos",
        .folder_placeholder = "Auto-generated from channel name",
        .folder_hint = "Leave blank to auto-save to Desktop/<channel>/",
        .idle_text = "Ready to download",
        .action_text = "Download Shorts",
        .running_text = "Downloading...",
        .assign_explanation = "Assign this folder to a page so you can schedule these videos.",
        .cancelled_text = "Download cancelled",
        .empty_before = "No Shorts found for @",
        .empty_after = ". Check the channel name.",
        .done_noun = "Shorts",
        .scrape =
            [](const RunInputs& in, const scraping::ProgressCallback& progress,
               const scraping::CancelCheck& cancel_check) {
                // Only the channel text, count and folder are passed, because this scraper takes
                // no filter and no captions flag.
                return yt_scraper::scrape_shorts(in.raw_input, in.count, in.output_dir, progress,
                                                 cancel_check);
            },
    };
    return source;
}

// The three accessor calls build any source not yet built before its address is taken. The vector
// is itself a local static, so the list is made only once.
const std::vector<const ContentSource*>& ContentSource::all() {
    static const std::vector<const ContentSource*> sources{&reddit(), &memes(), &shorts()};
    return sources;
}

}  // namespace larkspire
