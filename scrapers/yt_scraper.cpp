/*
 * Downloads a channel's Shorts by running an external downloader program. One listing run prints a
 * JSON object per line, and each line becomes a (link, title) item. Then one run per item saves
 * the file inside the output folder. run_program wraps QProcess with a scaled time-out and
 * separate capture of output and error, sorting each run into finished, timed out or failed to
 * start. The input is first reduced to a channel link and folder name, and run_pipeline then
 * drives fetch and download. File names the downloader reports are paired with titles and merged
 * into the folder's captions.
 */
#include "scrapers/yt_scraper.h"

#include <algorithm>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include "core/config.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/seams.h"
#include "core/text.h"
#include "scrapers/pipeline.h"

namespace larkspire::yt_scraper {

namespace fs = std::filesystem;

namespace {

std::string strip(std::string_view s) { return std::string(text::strip(s)); }

// Kind tells a run that never started (only error_text set) from one killed by the time-out
// (nothing captured) and one that finished (out, err and exit_code set).
struct RunOutcome {
    enum class Kind { Finished, TimedOut, FailedToStart } kind = Kind::Finished;
    int exit_code = 0;
    std::string out;
    std::string err;
    std::string error_text;
};

// Line ends as line feeds: "\r\n" and lone "\r" both become "\n".
std::string decode_output(const QByteArray& bytes) {
    QString text = QString::fromLocal8Bit(bytes);
    // "\r\n" is replaced first so it becomes one line feed, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.toStdString();
}

// Runs the program directly (no shell) with standard output and error captured apart, inside
// working_dir when one is given; kills it when the time-out passes.
RunOutcome run_program(const std::string& program, const std::vector<std::string>& args,
                       double timeout_seconds, const fs::path& working_dir = {}) {
    const double scale = seams::timeout_scale();
    QStringList arguments;
    for (const auto& arg : args) arguments << QString::fromStdString(arg);

    QProcess process;
    process.setProgram(QString::fromStdString(program));
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so a program that reads input sees end of file instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    if (!working_dir.empty()) process.setWorkingDirectory(QString::fromStdString(working_dir.string()));
    process.start();

    RunOutcome outcome;
    // Starting is waited on without limit; only the run itself is timed.
    if (!process.waitForStarted(-1)) {
        outcome.kind = RunOutcome::Kind::FailedToStart;
        outcome.error_text = process.errorString().toStdString();
        return outcome;
    }
    // Example: 15 seconds at scale 2 gives 30000 ms. The floor of 1 keeps a zero or negative
    // product from reaching waitForFinished, where -1 would wait without limit.
    const int timeout_ms = std::max(1, static_cast<int>(timeout_seconds * scale * 1000));
    // waitForFinished can return false for a program that has already ended; the state test keeps
    // such a run counted as finished.
    if (!process.waitForFinished(timeout_ms) && process.state() != QProcess::NotRunning) {
        process.kill();
        // Waiting after kill lets the killed process end before the QProcess is destroyed.
        process.waitForFinished(-1);
        outcome.kind = RunOutcome::Kind::TimedOut;
        return outcome;
    }
    outcome.out = decode_output(process.readAllStandardOutput());
    outcome.err = decode_output(process.readAllStandardError());
    // A process ended by a signal has no exit code of its own; it counts as a failure.
    outcome.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return outcome;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // Empty text gives one empty line, and a trailing line feed gives a trailing empty line;
        // callers skip blank lines.
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A listing line as (link, title); nothing for a line that is not a JSON object with text fields.
std::optional<ScrapedItem> parse_listing_line(const std::string& line) {
    const auto entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_discarded() || !entry.is_object()) return std::nullopt;
    std::string fields[3];
    const char* names[3] = {"id", "title", "url"};
    for (int i = 0; i < 3; ++i) {
        const auto it = entry.find(names[i]);
        // Missing or null fields stay empty, but a field of any other kind rejects the whole line.
        if (it == entry.end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        fields[i] = it->get<std::string>();
    }
    const std::string& id = fields[0];
    std::string title = strip(fields[1]);
    // Example: a line with id "abc" and no title or url gives title "abc" and link
    // <youtube_base_url>shorts/abc.
    if (title.empty()) title = id;
    std::string url = fields[2];
    if (url.empty()) url = endpoints().youtube_base_url + "shorts/" + id;
    return ScrapedItem{url, title};
}

std::string strip_leading_at(const std::string& text) {
    // "@@name" gives "name"; text made only of "@" gives an empty string.
    const auto first = text.find_first_not_of('@');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// The name becomes a folder under the chosen one: one that would lead out of it names no channel.
ChannelRef channel(std::string url, std::string name) {
    // The name is refused when it holds "/" or is exactly "..".
    if (name.find('/') != std::string::npos || name == "..") return {};
    return {std::move(url), std::move(name)};
}

}  // namespace

const char* binary_name() {
#ifdef __APPLE__
    return "yt-dlp_macos";
#else
    return "yt-dlp_linux";
#endif
}

ChannelRef _extract_channel(const std::string& raw_input) {
    std::string text = strip(raw_input);
    while (!text.empty() && text.back() == '/') text.pop_back();

    // Plain scans: the text may be of any length.
    const std::string& base = endpoints().youtube_base_url;
    const std::string marker = endpoints().youtube_domain + "/@";
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        if (const std::size_t run = scraping::name_run(text, start, "_.-"); run > 0) {
            const std::string handle = "@" + text.substr(start, run);
            return channel(base + handle + "/shorts", strip_leading_at(handle));
        }
    }
    // Text that starts with "@" is taken whole as the handle, without the name_run test; channel()
    // still refuses a name holding "/" or equal to "..".
    if (!text.empty() && text.front() == '@') {
        return channel(base + text + "/shorts", strip_leading_at(text));
    }
    // Example: "some_name" gives link <base>@some_name/shorts and name "some_name".
    if (!text.empty() && scraping::name_run(text, 0, "_.-") == text.size()) {
        return channel(base + "@" + text + "/shorts", text);
    }
    return {};
}

std::string _get_ytdlp_path() {
    // A path supplied through seams is used without checking that it exists.
    if (const auto replaced = seams::ytdlp_path()) return replaced->string();
    std::vector<fs::path> candidates;
    if (const fs::path dir = paths::assets_folder(); !dir.empty()) candidates.push_back(dir / binary_name());
    if (const auto dir = paths::first_argument_folder())
        candidates.push_back(*dir / "assets" / binary_name());
    // Candidates are tried in order, the assets folder first, and the first that exists wins. A
    // failed existence check counts as absent instead of throwing.
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    throw FileNotFoundError(std::string("yt-dlp binary not found. Expected at assets/") + binary_name());
}

std::vector<ScrapedItem> fetch_shorts(const std::string& channel_url, int max_videos,
                                      const FetchProgressCallback& progress_callback) {
    const std::string ytdlp = _get_ytdlp_path();
    auto report = [&](const std::string& msg, int found, bool done) {
        if (progress_callback) progress_callback(msg, found, done);
    };
    report("Scanning channel for Shorts...", 0, false);

    // --playlist-end caps the listing at max_videos entries, and the list is cut again below.
    const RunOutcome run = run_program(
        ytdlp, {"--flat-playlist", "-j", "--playlist-end", std::to_string(max_videos), channel_url},
        LIST_TIMEOUT_SECONDS);
    if (run.kind == RunOutcome::Kind::TimedOut) {
        report("Timed out scanning channel", 0, true);
        return {};
    }
    if (run.kind == RunOutcome::Kind::FailedToStart) {
        report("Error: " + run.error_text, 0, true);
        return {};
    }
    const std::string out = strip(run.out);
    // A non-zero exit that still printed output goes on to be parsed. Only a failed run with empty
    // output is reported, using at most 100 characters of its error text.
    if (run.exit_code != 0 && out.empty()) {
        const std::string err = strip(run.err);
        report(err.empty() ? "No Shorts found or channel not accessible" : text::first_chars(err, 100),
               0, true);
        return {};
    }

    std::vector<ScrapedItem> videos;
    for (const auto& line : split_lines(out)) {
        if (strip(line).empty()) continue;
        if (auto item = parse_listing_line(line)) videos.push_back(std::move(*item));
    }
    const int count = static_cast<int>(videos.size());
    report("Found " + std::to_string(count) + " Shorts", count, true);
    // The count reported above is taken before the cut. A negative max_videos empties the list.
    if (max_videos < count) videos.resize(static_cast<std::size_t>(std::max(0, max_videos)));
    return videos;
}

DownloadResult download_shorts(const std::vector<ScrapedItem>& video_data, const fs::path& output_dir,
                               const ProgressCallback& progress_callback, const CancelCheck& cancel_flag) {
    scraping::create_output_folder(output_dir);
    // The program path is made absolute because the run's working directory is the output folder.
    const std::string ytdlp = fs::absolute(_get_ytdlp_path()).string();
    // The downloader runs inside the folder and gets only names relative to it: it expands "~",
    // "$NAME" and "%" in the paths it is given, and the folder's own path must stay literal.
    const fs::path work_dir = fs::absolute(output_dir);
    const int total = static_cast<int>(video_data.size());
    DownloadResult result;
    scraping::TitleMap captions;
    auto report = [&](const std::string& msg, bool done) {
        if (progress_callback) progress_callback(msg, result.downloaded, total, done);
    };

    for (int i = 0; i < total; ++i) {
        if (cancel_flag && cancel_flag()) {
            report("Cancelled", true);
            break;
        }
        const ScrapedItem& item = video_data[static_cast<std::size_t>(i)];
        // Titles are cut to 50 code points for messages; an untitled item shows as "video N",
        // counting from 1.
        const std::string display_title =
            item.title.empty() ? "video " + std::to_string(i + 1) : text::first_chars(item.title, 50);
        report("Downloading " + std::to_string(i + 1) + "/" + std::to_string(total) + ": " + display_title,
               false);

        // A link that reads as an option would steer the downloader; it is never passed on.
        if (item.url.empty() || item.url.front() == '-') {
            // Such an item counts as a failure without any run.
            ++result.errors;
        } else {
            // Output and archive names are relative to work_dir, so .archive.txt lives in the
            // output folder. A link already recorded there is reported by the run and counted as
            // skipped.
            const RunOutcome run = run_program(ytdlp,
                                               {"-f", "best[ext=mp4]/best", "-o", "%(title)s.%(ext)s",
                                                "--download-archive", ".archive.txt", "--no-overwrites",
                                                "--no-playlist", item.url},
                                               DOWNLOAD_TIMEOUT_SECONDS, work_dir);
            if (run.kind == RunOutcome::Kind::FailedToStart) {
                ++result.errors;
                report("Error on " + display_title + ": " + run.error_text, false);
            } else if (run.kind == RunOutcome::Kind::TimedOut || run.exit_code != 0) {
                ++result.errors;
            } else if (run.out.find("has already been recorded") != std::string::npos) {
                ++result.skipped;
            } else {
                ++result.downloaded;
                // Only the first "Destination:" line is used. Everything after its last "/"
                // becomes the caption key; for example "Destination: Clip.mp4" gives "Clip.mp4".
                for (const auto& line : split_lines(run.out)) {
                    if (line.find("[download] Destination:") == std::string::npos) continue;
                    const std::string path =
                        strip(line.substr(line.find("Destination:") + std::string("Destination:").size()));
                    const std::string name = path.substr(path.find_last_of('/') + 1);
                    if (!item.title.empty() && !name.empty()) captions[name] = item.title;
                    break;
                }
            }
        }
        // The pause falls between items, also after a failure or skip, but not after a cancel,
        // since the loop breaks first.
        if (i < total - 1) seams::pause(seams::Seconds(DOWNLOAD_PAUSE_SECONDS));
    }

    // Captions are merged once, after the loop, and only when at least one file name was captured.
    if (!captions.empty()) scraping::merge_captions(output_dir, captions);
    report("Done! " + std::to_string(result.downloaded) + " downloaded, " + std::to_string(result.skipped) +
               " skipped, " + std::to_string(result.errors) + " failed",
           true);
    return result;
}

ScrapeResult scrape_shorts(const std::string& raw_input, int max_videos,
                           const std::optional<std::string>& output_dir,
                           const ProgressCallback& progress_callback, const CancelCheck& cancel_flag) {
    const ChannelRef channel = _extract_channel(raw_input);
    // The throw comes before any folder is chosen or any progress is reported.
    if (!channel.channel_url) throw ValueError("Could not parse YouTube channel from: " + raw_input);
    const std::string& name = *channel.channel_name;

    scraping::Pipeline pipeline;
    pipeline.source = name;
    pipeline.folder = scraping::output_folder(output_dir, name);
    pipeline.max_items = max_videos;
    pipeline.start_message = "Fetching Shorts from @" + name + "...";
    pipeline.empty_message = "No Shorts found for @" + name + ". Check the channel name.";
    pipeline.fetch = [&](const FetchProgressCallback& progress) {
        return fetch_shorts(*channel.channel_url, max_videos, progress);
    };
    pipeline.download = [&](const std::vector<ScrapedItem>& items) {
        // pipeline.folder is read by reference; both lambdas run inside run_pipeline, while
        // pipeline is still alive.
        return download_shorts(items, pipeline.folder, progress_callback, cancel_flag);
    };
    return scraping::run_pipeline(pipeline, progress_callback, cancel_flag);
}

}  // namespace larkspire::yt_scraper
