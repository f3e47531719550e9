// The scraper panels: member descriptions, show commands, the one builder and Browse.
#include "ui/scrapers/scraper_panel.h"

#include <QStringList>
#include <limits>

#include "core/text.h"
#include "scrapers/kym.h"
#include "scrapers/reddit.h"
#include "ui/worker.h"

namespace larkspire {

namespace {

// Takes `first` of each option pair in iteration order; an empty container gives an empty list.
template <class Options>
std::vector<std::string> labels_of(const Options& options) {
    std::vector<std::string> labels;
    for (const auto& option : options) labels.push_back(option.first);
    return labels;
}

// Plain named functions, so their addresses fit the member's filter_labels function-pointer field.
std::vector<std::string> reddit_filter_labels() { return labels_of(scraper::FILTER_OPTIONS); }
std::vector<std::string> kym_filter_labels() { return labels_of(kym_scraper::FILTER_OPTIONS); }

// Runs a worker body on a detached thread (it never keeps the process alive).
void detach(App& app, void (*body)(App&, RunInputs), RunInputs inputs) {
    // The lambda captures app by reference, so App must outlive the thread. It is mutable so that
    // inputs can be moved out of its own copy into the body. body is a plain function pointer,
    // which is why launch passes captureless lambdas.
    worker::start([&app, body, inputs = std::move(inputs)]() mutable { body(app, std::move(inputs)); });
}

}  // namespace

// ---- Small helpers ----

std::optional<long long> parse_whole_number(const QString& text) {
    // Accepts surrounding whitespace, an optional sign, then decimal digits with single
    // underscores between digits. Examples: "1_000" gives 1000, "-5" gives -5, and "_1", "1_",
    // "1__0", "" and "+" all give nullopt.
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    constexpr long long limit = std::numeric_limits<int>::max();
    long long value = 0;
    // Tracks whether the previous character was a digit. It also ends up telling whether any digit
    // came at all.
    bool digit_before = false;  // an underscore needs a digit on each side
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == '_') {
            // An underscore needs a digit right before it and right after it. A doubled underscore
            // therefore fails at its first underscore, and a trailing one fails on the bounds
            // check.
            if (!digit_before || i + 1 >= s.size() || s[i + 1].category() != QChar::Number_DecimalDigit) {
                return std::nullopt;
            }
            digit_before = false;
            continue;
        }
        // Any character in Unicode's decimal-digit category counts, not only ASCII 0 to 9, and
        // digitValue gives its value.
        if (c.category() != QChar::Number_DecimalDigit) return std::nullopt;
        // Clamping at INT_MAX on every step keeps value*10+9 far inside long long's range.
        // "99999999999" gives 2147483647, and with a minus sign -2147483647.
        value = std::min(limit, value * 10 + c.digitValue());
        digit_before = true;
    }
    // Catches inputs with no digits, such as an empty string or a sign alone.
    if (!digit_before) return std::nullopt;
    return negative ? -value : value;
}

QString percent_text(double fraction) {
    // Formatting is left to text::percent_text; the result is only converted from std::string to
    // QString.
    return QString::fromStdString(text::percent_text(fraction));
}

// ---- Members ----

const ScraperMember& reddit_member() {
    // Pointers to App members pick out the fields and methods that belong to this source, so the
    // one show, build and browse path below can serve any source. The static is built on the first
    // call and then reused.
    static const ScraperMember member{
        .active_flag = &App::_scraper_active,
        .restyle = &App::_update_scraper_btn,
        .build = &App::_build_scraper_panel,
        .title = "Reddit Image Scraper",
        .subtitle = "Download images from any subreddit",
        .source_card_title = "Subreddit",
        .source_var = &App::_scrape_sub_var,
        .placeholder_before_domain = "e.g. pugs, ",
        .placeholder_domain = &Endpoints::reddit_domain,
        .placeholder_after_domain = "/r/memes, r/funny",
        .source_hint = "Paste a subreddit URL or just type the name",
        .source_empty_message = "Enter a subreddit first",
        .filter_var = &App::_scrape_filter_var,
        .filter_labels = reddit_filter_labels,
        .filter_default = "Top All Time",
        .count_label = "Max images:",
        .count_var = &App::_scrape_count_var,
        .count_default = "200",
        .count_range_hint = "(up to 1,000)",
        .count_max = 1000,
        .count_message = "Enter a valid number for max images",
        .captions_var = &App::_scrape_captions_var,
        .captions_text = "Save Reddit post titles as captions",
        .folder_var = &App::_scrape_folder_var,
        .folder_placeholder = "Auto-generated from subreddit name",
        .folder_hint = "Leave blank to auto-save to Desktop/<subreddit>/",
        .browse = &App::_browse_scrape_folder,
        .progress_label = &App::_scrape_progress_label,
        .idle_text = "Ready to scrape",
        .pct_label = &App::_scrape_pct_label,
        .progress_bar = &App::_scrape_progress_bar,
        .action_btn = &App::_scrape_btn,
        .action_text = "Scrape Images",
        .running_text = "Scraping...",
        .start = &App::_start_scrape,
        .cancel_btn = &App::_scrape_cancel_btn,
        .cancel = &App::_cancel_scrape,
        .assign_card = &App::_assign_card,
        .assign_dropdown = &App::_assign_dropdown,
        .assign_page_var = &App::_assign_page_var,
        .assign_pages_map = &App::_assign_pages_map,
        .assign_status = &App::_assign_status,
        .assign_explanation = "Assign this folder to a page so you can schedule these images.",
        .assign_folder_to_page = &App::_assign_folder_to_page,
        .show_assign_card = &App::_show_assign_card,
        .tip = "Tip: With captions enabled, set your page's caption mode to \"From captions.txt\" to use "
               "Reddit titles as post captions.",
        .run_flag = &App::_scraping,
        .cancel_flag = &App::_scrape_cancel,
        .cancelled_text = "Scrape cancelled",
        .empty_before = "No images found in r/",
        .empty_after = ". Try a different filter or subreddit.",
        .done_noun = "images",
        .launch = [](App& app, RunInputs in) {
            // detach receives this inner captureless lambda as a plain function pointer; the body
            // calls _run_scrape on the worker thread with the moved inputs.
            detach(app, [](App& a, RunInputs i) {
                a._run_scrape(std::move(i.raw_input), std::move(i.filter_name), i.count, std::move(i.output_dir),
                              i.save_captions);
            }, std::move(in));
        },
    };
    return member;
}

const ScraperMember& kym_member() {
    // This member sets no source_var, so the builder skips the source card and raw_input never has
    // a field to come from.
    static const ScraperMember member{
        .active_flag = &App::_kym_active,
        .restyle = &App::_update_kym_btn,
        .build = &App::_build_kym_panel,
        .title = "Meme Scraper",
        .subtitle = "Download memes from Know Your Meme",
        .filter_var = &App::_kym_filter_var,
        .filter_labels = kym_filter_labels,
        .filter_default = "Popular",
        .count_label = "Max images:",
        .count_var = &App::_kym_count_var,
        .count_default = "200",
        .count_range_hint = "(up to 1,000)",
        .count_max = 1000,
        .count_message = "Enter a valid number for max images",
        .captions_var = &App::_kym_captions_var,
        .captions_text = "Save meme titles as captions",
        .folder_var = &App::_kym_folder_var,
        .folder_placeholder = "Auto-saved to Desktop/KnowYourMeme/",
        .folder_hint = "Leave blank to auto-save to Desktop/KnowYourMeme/",
        .browse = &App::_browse_kym_folder,
        .progress_label = &App::_kym_progress_label,
        .idle_text = "Ready to scrape",
        .pct_label = &App::_kym_pct_label,
        .progress_bar = &App::_kym_progress_bar,
        .action_btn = &App::_kym_btn_action,
        .action_text = "Scrape Memes",
        .running_text = "Scraping...",
        .start = &App::_start_kym,
        .cancel_btn = &App::_kym_cancel_btn,
        .cancel = &App::_cancel_kym,
        .assign_card = &App::_kym_assign_card,
        .assign_dropdown = &App::_kym_assign_dropdown,
        .assign_page_var = &App::_kym_assign_page_var,
        .assign_pages_map = &App::_kym_assign_pages_map,
        .assign_status = &App::_kym_assign_status,
        .assign_explanation = "Assign this folder to a page so you can schedule these images.",
        .assign_folder_to_page = &App::_kym_assign_folder_to_page,
        .show_assign_card = &App::_show_kym_assign_card,
        .tip = "Tip: With captions enabled, set your page's caption mode to \"From captions.txt\" to use "
               "meme titles as post captions.",
        .run_flag = &App::_kym_scraping,
        .cancel_flag = &App::_kym_cancel,
        .cancelled_text = "Scrape cancelled",
        .empty_before = "No memes found. Try a different filter.",
        .empty_after = nullptr,
        .done_noun = "memes",
        .launch = [](App& app, RunInputs in) {
            detach(app, [](App& a, RunInputs i) {
                // raw_input is ignored; only filter, count, folder and captions are passed.
                a._run_kym(std::move(i.filter_name), i.count, std::move(i.output_dir), i.save_captions);
            }, std::move(in));
        },
    };
    return member;
}

const ScraperMember& yt_member() {
    // This member sets no filter_var, captions_var or tip, so the builder leaves out the sort row,
    // the captions row and the tip.
    static const ScraperMember member{
        .active_flag = &App::_yt_active,
        .restyle = &App::_update_yt_btn,
        .build = &App::_build_yt_panel,
        .title = "YouTube Shorts Scraper",
        .subtitle = "Download Shorts from any YouTube channel",
        .source_card_title = "Channel",
        .source_var = &App::_yt_channel_var,
        .placeholder_before_domain = "e.g. @Tamberlyn, ",
        .placeholder_domain = &Endpoints::youtube_domain,
        .placeholder_after_domain = "/@Tamberlyn",
        .source_hint = "Paste a YouTube channel URL or just type the @handle",
        .source_empty_message = "Enter a channel first",
        .count_label = "Max videos:",
        .count_var = &App::_yt_count_var,
        .count_default = "50",
        .count_range_hint = "(up to 200)",
        .count_max = 200,
        .count_message = "Enter a valid number for max videos",
        .folder_var = &App::_yt_folder_var,
        .folder_placeholder = "Auto-generated from channel name",
        .folder_hint = "Leave blank to auto-save to Desktop/<channel>/",
        .browse = &App::_browse_yt_folder,
        .progress_label = &App::_yt_progress_label,
        .idle_text = "Ready to download",
        .pct_label = &App::_yt_pct_label,
        .progress_bar = &App::_yt_progress_bar,
        .action_btn = &App::_yt_btn_action,
        .action_text = "Download Shorts",
        .running_text = "Downloading...",
        .start = &App::_start_yt,
        .cancel_btn = &App::_yt_cancel_btn,
        .cancel = &App::_cancel_yt,
        .assign_card = &App::_yt_assign_card,
        .assign_dropdown = &App::_yt_assign_dropdown,
        .assign_page_var = &App::_yt_assign_page_var,
        .assign_pages_map = &App::_yt_assign_pages_map,
        .assign_status = &App::_yt_assign_status,
        .assign_explanation = "Assign this folder to a page so you can schedule these videos.",
        .assign_folder_to_page = &App::_yt_assign_folder_to_page,
        .show_assign_card = &App::_show_yt_assign_card,
        .run_flag = &App::_yt_scraping,
        .cancel_flag = &App::_yt_cancel,
        .cancelled_text = "Download cancelled",
        .empty_before = "No Shorts found for @",
        .empty_after = ". Check the channel name.",
        .done_noun = "Shorts",
        .launch = [](App& app, RunInputs in) {
            detach(app, [](App& a, RunInputs i) {
                // Only the channel text, count and folder are passed.
                a._run_yt(std::move(i.raw_input), i.count, std::move(i.output_dir));
            }, std::move(in));
        },
    };
    return member;
}

// ---- Show commands ----

void App::_show_scraper() { _show_source_panel(reddit_member()); }
// Each show command only picks its member; all the logic is in _show_source_panel.
void App::_show_kym() { _show_source_panel(kym_member()); }
void App::_show_yt() { _show_source_panel(yt_member()); }

void App::_show_source_panel(const ScraperMember& member) {
    // Leaves any selected page first, since a source panel is not tied to a page.
    selected_page.reset();
    // Own flag and restyler first, then the others in sidebar order.
    const ScraperMember* members[] = {&reddit_member(), &kym_member(), &yt_member()};
    // Every flag is set before any restyler runs, so each restyler sees the final state. This
    // member's restyler runs first, then the others in the members array order.
    this->*member.active_flag = true;
    for (const ScraperMember* other : members) {
        if (other != &member) this->*other->active_flag = false;
    }
    (this->*member.restyle)();
    for (const ScraperMember* other : members) {
        if (other != &member) (this->*other->restyle)();
    }
    // The page list is refreshed before the panel is built; the build fills the assign dropdown
    // through _fill_assign_choices.
    _refresh_page_list();
    (this->*member.build)();
}

// ---- Builder ----

void App::_build_scraper_panel() { _build_source_panel(reddit_member()); }
// Each build command forwards its member to the one shared builder.
void App::_build_kym_panel() { _build_source_panel(kym_member()); }
void App::_build_yt_panel() { _build_source_panel(yt_member()); }

namespace {

// The new label is parented to `parent`, so Qt deletes it with that widget. The const char* colour
// converts to QString.
ThemedLabel* label(QWidget* parent, const QString& text, const char* color, const FontSpec& font) {
    return new ThemedLabel(text, color, font, parent);
}

// A Pack anchored left, used as the base for rows that should not be centred.
Pack left_aligned() { return Pack().anchor(Qt::AlignLeft); }

}  // namespace

void App::_build_source_panel(const ScraperMember& m) {
    // Clears the old panel first. Every widget pointer stored through a member pointer below is
    // then reassigned to a new widget.
    clear_right_panel();
    QWidget* panel = right_panel;
    const int outer = Theme::CARD_PAD_OUTER;

    // The header row is packed with the outer padding on the sides and top and 4 px below.
    QWidget* header = transparent_frame(panel, Qt::Horizontal);
    pack(panel, header, Pack().fill().padx(outer).pady(outer, 4));
    pack(header, label(header, m.title, Theme::TEXT_PRIMARY, Theme::FONT_HEADING_XL));

    pack(panel, label(panel, m.subtitle, Theme::TEXT_SECONDARY, Theme::FONT_BODY),
         left_aligned().padx(outer).pady(0, Theme::SECTION_GAP));

    // The source card is built only when the member has a source_var; among the three members that
    // means the Reddit and YouTube ones.
    if (m.source_var) {
        auto [card, content] = _make_card(panel, QString(m.source_card_title));
        QWidget* row = transparent_frame(content, Qt::Horizontal);
        pack(content, row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
        // The placeholder is built here: the text before the domain, the configured domain read
        // from endpoints() through a member pointer, then the text after.
        const QString placeholder = QString(m.placeholder_before_domain) +
                                    QString::fromStdString(endpoints().*m.placeholder_domain) +
                                    m.placeholder_after_domain;
        // The entry is stored into the App field named by the member before it is packed, so the
        // field and the widget on screen stay the same object.
        this->*m.source_var = _styled_entry(row, QString(), placeholder, 420);
        pack(row, this->*m.source_var);
        pack(content, label(content, m.source_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION), left_aligned());
    }

    auto [settings_card, settings_content] = _make_card(panel, QString("Settings"));
    // Each call makes a new row and packs it at once, so the rows appear in call order: sort,
    // count, captions.
    auto settings_row = [&] {
        QWidget* row = transparent_frame(settings_content, Qt::Horizontal);
        pack(settings_content, row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
        return row;
    };
    // filter_labels is called whenever filter_var is set, so a member with a filter_var must also
    // set filter_labels.
    if (m.filter_var) {
        QWidget* filter_row = settings_row();
        pack(filter_row, label(filter_row, "Sort by:", Theme::TEXT_SECONDARY, Theme::FONT_BODY));
        QStringList labels;
        for (const std::string& l : m.filter_labels()) labels << QString::fromStdString(l);
        QComboBox* menu = themed_option_menu(filter_row, labels, 180);
        // On a non-editable combo box, setCurrentText selects the matching item. If no item
        // matches, the first item stays selected.
        menu->setCurrentText(m.filter_default);
        this->*m.filter_var = menu;
        pack(filter_row, menu, Pack().padx(8, 0));
    }
    {
        QWidget* count_row = settings_row();
        pack(count_row, label(count_row, m.count_label, Theme::TEXT_SECONDARY, Theme::FONT_BODY));
        // The count field starts with the member's default text and has no placeholder.
        this->*m.count_var = _styled_entry(count_row, QString(m.count_default), std::nullopt, 80);
        pack(count_row, this->*m.count_var, Pack().padx(8, 12));
        pack(count_row, label(count_row, m.count_range_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION));
    }
    // The captions box starts ticked.
    if (m.captions_var) {
        QWidget* caption_row = settings_row();
        auto* box = new ThemedCheckBox(m.captions_text, caption_row);
        box->setChecked(true);
        this->*m.captions_var = box;
        pack(caption_row, box);
        pack(caption_row, label(caption_row, "(saved as captions.txt)", Theme::TEXT_TERTIARY, Theme::FONT_CAPTION),
             Pack().padx(8, 0));
    }

    auto [folder_card, folder_content] = _make_card(panel, QString("Save To"));
    QWidget* folder_row = transparent_frame(folder_content, Qt::Horizontal);
    pack(folder_content, folder_row, Pack().fill().pady(0, Theme::ELEMENT_GAP));
    // The folder field starts empty and shows the member's placeholder.
    this->*m.folder_var = _styled_entry(folder_row, QString(), QString(m.folder_placeholder), 380);
    pack(folder_row, this->*m.folder_var);
    // command binds the member's browse method, which here ends up in _browse_source_folder.
    pack(folder_row, _styled_button(folder_row, "Browse", "secondary", 80, command(m.browse)), Pack().padx(8, 0));
    pack(folder_content, label(folder_content, m.folder_hint, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION),
         left_aligned());

    auto [progress_card, progress_content] = _make_card(panel, QString("Progress"));
    QWidget* progress_info = transparent_frame(progress_content, Qt::Horizontal);
    pack(progress_content, progress_info, Pack().fill().pady(0, 6));
    // The progress label starts with the idle text and the percent label starts empty.
    this->*m.progress_label = label(progress_info, m.idle_text, Theme::TEXT_SECONDARY, Theme::FONT_BODY);
    pack(progress_info, this->*m.progress_label);
    this->*m.pct_label = label(progress_info, QString(), Theme::ACCENT_BLUE, FontSpec{Theme::FONT_FAMILY, 13, true});
    // at_end packs the percent label to the far end of the row, opposite the progress label.
    pack(progress_info, this->*m.pct_label, Pack().at_end());
    // A new bar starts at zero through themed_progress_bar.
    this->*m.progress_bar = themed_progress_bar(progress_content);
    pack(progress_content, this->*m.progress_bar, Pack().fill());

    QWidget* action_row = transparent_frame(panel, Qt::Horizontal);
    pack(panel, action_row, Pack().fill().padx(outer).pady(Theme::SECTION_GAP, 0));
    this->*m.action_btn = _styled_button(action_row, m.action_text, "primary", 160, command(m.start));
    pack(action_row, this->*m.action_btn, Pack().padx(0, 8));
    this->*m.cancel_btn = _styled_button(action_row, "Cancel", "secondary", 100, command(m.cancel));
    pack(action_row, this->*m.cancel_btn);
    (this->*m.cancel_btn)->setEnabled(false);

    // The assign card: built now, placed only when a run has filled the folder.
    auto* card = new QFrame(panel);
    apply_card_look(card);
    stack(card);
    card->hide();
    this->*m.assign_card = card;
    QWidget* assign_inner = transparent_frame(card, Qt::Vertical);
    pack(card, assign_inner, Pack().fill().padx(Theme::CARD_PAD_INNER_X).pady(Theme::CARD_PAD_INNER_Y));
    pack(assign_inner, label(assign_inner, "Use as Media Folder", Theme::TEXT_PRIMARY, Theme::FONT_HEADING_MD),
         left_aligned().pady(0, 4));
    pack(assign_inner, label(assign_inner, m.assign_explanation, Theme::TEXT_SECONDARY, Theme::FONT_CAPTION),
         left_aligned().pady(0, 8));
    QWidget* assign_row = transparent_frame(assign_inner, Qt::Horizontal);
    pack(assign_inner, assign_row, Pack().fill());
    QComboBox* dropdown = themed_option_menu(assign_row, {}, 280);
    this->*m.assign_dropdown = dropdown;
    // The same combo box is stored under both member names; they never point to different widgets.
    this->*m.assign_page_var = dropdown;
    // Runs after both member pointers hold the new dropdown and before the dropdown is packed.
    _fill_assign_choices(m);
    pack(assign_row, dropdown);
    pack(assign_row, _styled_button(assign_row, "Set Folder", "success", 120, command(m.assign_folder_to_page)),
         Pack().padx(8, 0));
    // The status label starts empty.
    this->*m.assign_status = label(assign_inner, QString(), Theme::TEXT_SECONDARY, Theme::FONT_CAPTION);
    pack(assign_inner, this->*m.assign_status, left_aligned().pady(6, 0));

    // Only members that set a tip get this label. With a 500-px wrap length the label sizes itself
    // to the wrapped text, packed last in the panel.
    if (m.tip) {
        ThemedLabel* tip_label = label(panel, m.tip, Theme::TEXT_TERTIARY, Theme::FONT_CAPTION);
        tip_label->set_wrap_length(500);
        tip_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pack(panel, tip_label, left_aligned().padx(outer).pady(Theme::SECTION_GAP, Theme::SECTION_GAP));
    }
}

// ---- Browse ----

void App::_browse_scrape_folder() { _browse_source_folder(reddit_member()); }
void App::_browse_kym_folder() { _browse_source_folder(kym_member()); }
void App::_browse_yt_folder() { _browse_source_folder(yt_member()); }

void App::_browse_source_folder(const ScraperMember& m) {
    // ask_directory is optional. When it is unset, or the dialog returns nothing or an empty path,
    // the field is left unchanged.
    const std::optional<QString> folder = ask_directory ? ask_directory() : std::nullopt;
    if (!folder || folder->isEmpty()) return;
    // The folder field pointer can be null, for instance before the panel has been built, so it is
    // checked before use.
    if (QLineEdit* field = this->*m.folder_var) field->setText(*folder);
}

}  // namespace larkspire
