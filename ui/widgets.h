// Themed widget helpers shared by every panel: labels, cards, entries, buttons, the logo and the window
// icon; plus the guard that every button command and queued callable runs under.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "ui/pack.h"
#include "ui/theme.h"

namespace larkspire {

// Runs a button command or a queued callable. An exception that escapes it is written to
// standard error and swallowed, so it never unwinds through Qt and the event loop goes on.
void run_guarded(const std::function<void()>& fn) noexcept;

// A colour for a style sheet: "#rrggbbaa" becomes rgba(...); others stay as they are.
QString css_color(const QString& color);

// Style-sheet rules for the drop-down list of a QComboBox: fill, hovered entry, text, font.
QString option_list_css(const QString& list, const QString& list_hover, const QString& text,
                        const FontSpec& font);

// Connects a button's click to `command`, run under run_guarded. An empty command does nothing.
void on_click(QAbstractButton* button, std::function<void()> command);

// ---- Labels ----

// Gives a label a transparent background and the given font and text colour.
void style_label(QLabel* label, const FontSpec& font, const QString& color);
// A plain-text label in `parent`, not placed, styled by style_label.
QLabel* themed_label(QWidget* parent, const QString& text, const FontSpec& font,
                     const QString& color);

// A one-line label that gives way when its row is short of room: it shows as much of its
// text as fits, ending in "…", and then the whole text as its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, QWidget* parent);
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// ---- Frames and cards ----

// A frame in `parent`, not placed, without a fill of its own, that stacks its children in one
// direction (see ui/pack.h).
QWidget* transparent_frame(QWidget* parent, Qt::Orientation orientation);

// Builds a card in `parent` (placed stretched after what it holds, 16 at the sides, 12 below)
// with an optional title, and returns (card, content frame). Callers build into the content
// frame, which stacks top to bottom (see ui/pack.h).
std::pair<QFrame*, QFrame*> _make_card(QWidget* parent,
                                       const std::optional<QString>& title = std::nullopt);

// The card look (fill, border, corner) on a frame, for cards that are placed by their caller.
void apply_card_look(QFrame* frame);

// ---- Entries ----

// Entry settings beyond the fixed ones of _styled_entry (which cannot be repeated here).
struct EntrySettings {
    std::optional<Qt::Alignment> justify;
    std::optional<bool> read_only;
    std::optional<int> max_length;
};

// A themed one-line entry in `parent`, not placed. The entry is its own text variable:
// `textvariable` is its starting text, text()/setText()/textChanged read and write it.
QLineEdit* _styled_entry(QWidget* parent, const std::optional<QString>& textvariable = std::nullopt,
                         const std::optional<QString>& placeholder = std::nullopt,
                         std::optional<int> width = std::nullopt,
                         const EntrySettings& further = {});

// ---- Buttons ----

// Everything that makes a button's look.
struct ButtonLook {
    QString fill;         // "#rrggbb" or "transparent"
    QString hover;        // fill under the mouse
    QString text_color;
    FontSpec font;
    int corner_radius = Theme::BTN_CORNER;
    int height = Theme::BTN_HEIGHT;
    int border_width = 0;
    QString border_color = "transparent";
    Qt::Alignment text_align = Qt::AlignCenter;  // Qt::AlignLeft: text at the left

    QString style_sheet() const;
    bool operator==(const ButtonLook&) const = default;
};

// Further settings of a button; each set field wins over the variant and the base settings.
struct ButtonSettings {
    std::optional<QString> fill;
    std::optional<QString> hover;
    std::optional<QString> text_color;
    std::optional<FontSpec> font;
    std::optional<int> corner_radius;
    std::optional<int> height;
    std::optional<int> border_width;
    std::optional<QString> border_color;
    std::optional<Qt::Alignment> text_align;

    ButtonLook applied_to(ButtonLook look) const;
};

// A push button that keeps its look, so a part of it can be changed later (set_look).
class StyledButton : public QPushButton {
    Q_OBJECT
public:
    StyledButton(const QString& text, const ButtonLook& look, QWidget* parent);
    const ButtonLook& look() const { return look_; }
    void set_look(const ButtonLook& look);

private:
    ButtonLook look_;
};

// The look of a variant: "primary", "secondary", "ghost", "success"; any other text (also a
// different capitalisation) gives "secondary". Base settings (corner, height) included.
ButtonLook button_variant_look(const QString& variant);

// A themed button in `parent`, not placed: base settings, then the variant's, then `further`.
// `width` fixes its width (a negative width leaves it free, e.g. to be stretched); `command`
// runs under run_guarded.
StyledButton* _styled_button(QWidget* parent, const QString& text,
                             const QString& variant = "secondary", int width = 130,
                             std::function<void()> command = {},
                             const ButtonSettings& further = {});

// ---- Logo and window icon ----

// The folder "assets" beside the executable.
std::filesystem::path assets_dir();

// The sidebar logo from assets/logo.jpg: near-white pixels (each of red, green, blue above
// 220) made transparent, then shrunk to fit `size` (never enlarged). Nothing when the file is
// missing (silently) or unreadable ("[warn] Icon load failed: ..." on standard output).
std::optional<QPixmap> _load_logo(QSize size = QSize(160, 40));
std::optional<QPixmap> _load_logo_from(const std::filesystem::path& file, QSize size);

// Sets `window`'s own icon from assets/logo.jpg at 64 by 64 and keeps the picture in the
// window's "_icon_image" property. A missing file changes nothing; an unreadable one prints
// "[warn] Window icon failed: ..." on standard output.
void _set_window_icon(QWidget* window);
void _set_window_icon_from(QWidget* window, const std::filesystem::path& file);

// Tests: points assets_dir() somewhere else (empty path: back to the folder beside the
// executable).
void set_assets_dir_for_tests(const std::filesystem::path& dir);

}  // namespace larkspire
