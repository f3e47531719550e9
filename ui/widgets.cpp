/*
 * Builds the themed Qt widgets that panels share and routes every button click through a guard
 * that logs and swallows exceptions. Colours pass through css_color before entering a style sheet,
 * so "#rrggbbaa" values become rgba(). A button's look is the variant's ButtonLook with the set
 * fields of ButtonSettings laid over it; the StyledButton keeps that look and turns it into one
 * style sheet. Cards are a styled frame packed into the parent, with an optional title and a
 * content frame for callers. The logo and the window icon read assets/logo.jpg from assets_dir(),
 * which a function-local static path can redirect.
 */
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <cstdio>
#include <exception>
#include <iostream>
#include <system_error>

namespace larkspire {

// ---- Guard ----

void run_guarded(const std::function<void()>& fn) noexcept {
    // An empty callable returns at once instead of being called and logged as
    // std::bad_function_call.
    if (!fn) return;
    // Neither catch arm rethrows, which the noexcept signature needs: an exception leaving this
    // function would call std::terminate.
    try {
        fn();
    } catch (const std::exception& e) {
        // The flush writes the message out at once instead of leaving it in a buffer.
        std::fprintf(stderr, "Exception in callback: %s\n", e.what());
        std::fflush(stderr);
    } catch (...) {
        std::fprintf(stderr, "Exception in callback: unknown error\n");
        std::fflush(stderr);
    }
}

void on_click(QAbstractButton* button, std::function<void()> command) {
    // An empty command makes no connection at all.
    if (!command) return;
    // The button is the context object, so the connection goes away with the button; the lambda
    // holds its own moved-in command.
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [command = std::move(command)] { run_guarded(command); });
}

QString css_color(const QString& color) {
    // Qt style sheets read "#aarrggbb"; colours here are written "#rrggbbaa".
    if (color.size() == 9 && color.startsWith('#')) {
        bool ok = false;
        // Example: "#4f7df980" gives v = 0x4f7df980, read as red 79, green 125, blue 249, alpha
        // 128, giving "rgba(79, 125, 249, 128)"; alpha stays on the 0 to 255 scale.
        const uint v = color.mid(1).toUInt(&ok, 16);
        if (ok) {
            return QStringLiteral("rgba(%1, %2, %3, %4)")
                .arg((v >> 24) & 0xff).arg((v >> 16) & 0xff).arg((v >> 8) & 0xff).arg(v & 0xff);
        }
    }
    // Six-digit colours, names such as "transparent", and nine-character strings that are not hex
    // all pass through as written.
    return color;
}

// Placeholders: %1 list fill, %2 hovered entry, %3 text, %4 the font declarations; each colour
// goes through css_color.
QString option_list_css(const QString& list, const QString& list_hover, const QString& text,
                        const FontSpec& font) {
    // The list draws its entries as menu items of the combo box, which take the hover colour
    // from the combo box's own selection colour; the view's is for a plain list.
    return QStringLiteral(
               " QComboBox { selection-background-color: %2; selection-color: %3; }"
               " QComboBox QAbstractItemView { background-color: %1; color: %3; border: none;"
               " outline: none; selection-background-color: %2; selection-color: %3; %4 }")
        .arg(css_color(list), css_color(list_hover), css_color(text), font.css());
}

// ---- Labels ----

void style_label(QLabel* label, const FontSpec& font, const QString& color) {
    // Replaces any style sheet the label had; the transparent background lets the parent's fill
    // show through.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; %2")
                             .arg(css_color(color), font.css()));
}

QLabel* themed_label(QWidget* parent, const QString& text, const FontSpec& font,
                     const QString& color) {
    auto* label = new QLabel(parent);
    // Names, titles and service texts are shown as written, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    style_label(label, font, color);
    return label;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const {
    // The widget is polished first so that the style sheet's font is in place before it is
    // measured.
    ensurePolished();
    // The minimum width is that of a single ellipsis, so a layout may shrink the label down to
    // "…"; the height stays QLabel's.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown_text() const {
    // contentsRect excludes the frame and margins from the available room; a text that fits comes
    // back unchanged.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Used instead of QLabel's drawing: the frame first, then the elided text in the contents rect,
// with the alignment mirrored for right-to-left layouts and the colour taken from the foreground
// role.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown_text(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // The tooltip is empty while the whole text fits and holds the full text once it is cut.
    setToolTip(shown_text() == text() ? QString() : text());
}

// ---- Frames and cards ----

QWidget* transparent_frame(QWidget* parent, Qt::Orientation orientation) {
    // A plain QWidget paints no background of its own, which keeps it transparent; stack gives it
    // its layout.
    auto* frame = new QWidget(parent);
    stack(frame, orientation);
    return frame;
}

void apply_card_look(QFrame* frame) {
    // The object name scopes the rule to this frame through "QFrame#card": QLabel derives from
    // QFrame, so a plain QFrame rule would also box every label inside.
    frame->setObjectName("card");
    // With the theme values this reads "QFrame#card { background-color: #141420; border: 1px solid
    // #1e1e30; border-radius: 12px; }".
    frame->setStyleSheet(QStringLiteral("QFrame#card { background-color: %1; border: %2px solid %3;"
                                        " border-radius: %4px; }")
                             .arg(Theme::BG_SURFACE)
                             .arg(Theme::CARD_BORDER_WIDTH)
                             .arg(Theme::BORDER_SUBTLE)
                             .arg(Theme::CARD_CORNER));
}

std::pair<QFrame*, QFrame*> _make_card(QWidget* parent, const std::optional<QString>& title) {
    auto* card = new QFrame(parent);
    apply_card_look(card);
    stack(card);
    // The card is placed at once: 16 at the left and right, nothing above, 12 below, stretched to
    // fill.
    pack(parent, card, Pack().padx(Theme::CARD_PAD_OUTER).pady(0, Theme::SECTION_GAP).fill());

    // An empty title counts as none, so no empty heading row is added.
    if (title && !title->isEmpty()) {
        QLabel* label = themed_label(card, *title, Theme::FONT_HEADING_MD, Theme::TEXT_PRIMARY);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        pack(card, label,
             Pack().padx(Theme::CARD_PAD_INNER_X).pady(Theme::CARD_PAD_INNER_Y, 4).anchor(Qt::AlignLeft));
    }
    // The content has 0 above and 16 below, so without a title it starts right at the card's top
    // edge.
    auto* content = new QFrame(card);
    stack(content);
    pack(card, content, Pack().padx(Theme::CARD_PAD_INNER_X).pady(0, Theme::CARD_PAD_INNER_Y).fill());
    return {card, content};
}

// ---- Entries ----

QLineEdit* _styled_entry(QWidget* parent, const std::optional<QString>& textvariable,
                         const std::optional<QString>& placeholder, std::optional<int> width,
                         const EntrySettings& further) {
    // Each optional is applied only when it is set; without a width the entry stays free to
    // stretch, while its height is always fixed.
    auto* entry = new QLineEdit(parent);
    if (textvariable) entry->setText(*textvariable);
    if (placeholder) entry->setPlaceholderText(*placeholder);
    if (width) entry->setFixedWidth(*width);
    entry->setFixedHeight(Theme::INPUT_HEIGHT);
    // Text and placeholder colours come from the palette: a colour in the style sheet would
    // also colour the placeholder (at half strength).
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Text, QColor(Theme::TEXT_PRIMARY));
    palette.setColor(QPalette::PlaceholderText, QColor(Theme::TEXT_TERTIARY));
    entry->setPalette(palette);
    // Border width 2 is the toolkit's default for entries.
    entry->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 2px solid %2;"
                                        " border-radius: %3px; padding: 0 6px; %4 }")
                             .arg(Theme::BG_INPUT)
                             .arg(Theme::BORDER_SUBTLE)
                             .arg(Theme::INPUT_CORNER)
                             .arg(Theme::FONT_BODY.css()));
    // The further settings come last and act on the finished entry.
    if (further.justify) entry->setAlignment(*further.justify);
    if (further.read_only) entry->setReadOnly(*further.read_only);
    if (further.max_length) entry->setMaxLength(*further.max_length);
    return entry;
}

// ---- Buttons ----

QString ButtonLook::style_sheet() const {
    // With both flags set, left wins; with neither, as in the default Qt::AlignCenter, the text is
    // centred.
    const bool left = text_align & Qt::AlignLeft;
    // Each arg call fills the lowest %n still open: fill and text take %1 and %2, border width %3,
    // border colour %4, corner %5, then alignment, font and hover take %6 to %8.
    const bool right = text_align & Qt::AlignRight;
    // Disabled text takes the toolkit's default grey.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: %3px solid %4;"
               " border-radius: %5px; padding: 0 8px; text-align: %6; %7 }"
               " QPushButton:hover { background-color: %8; }"
               " QPushButton:disabled { color: #999999; }")
        .arg(css_color(fill), css_color(text_color))
        .arg(border_width)
        .arg(css_color(border_color))
        .arg(corner_radius)
        .arg(left ? "left" : right ? "right" : "center", font.css(), css_color(hover));
}

// The look is taken by value and only the set fields are overwritten. Example: settings with only
// height = 28 on the "primary" look keep the primary colours and bold font and change the height
// to 28.
ButtonLook ButtonSettings::applied_to(ButtonLook look) const {
    if (fill) look.fill = *fill;
    if (hover) look.hover = *hover;
    if (text_color) look.text_color = *text_color;
    if (font) look.font = *font;
    if (corner_radius) look.corner_radius = *corner_radius;
    if (height) look.height = *height;
    if (border_width) look.border_width = *border_width;
    if (border_color) look.border_color = *border_color;
    if (text_align) look.text_align = *text_align;
    return look;
}

StyledButton::StyledButton(const QString& text, const ButtonLook& look, QWidget* parent)
    : QPushButton(text, parent), look_(look) {
    // The cursor is set only here, so later set_look calls keep it.
    setCursor(Qt::PointingHandCursor);
    set_look(look);
}

void StyledButton::set_look(const ButtonLook& look) {
    // Each call replaces the whole style sheet and the fixed height, so changing one part means
    // passing a full look, such as look() with one field changed.
    look_ = look;
    setStyleSheet(look_.style_sheet());
    setFixedHeight(look_.height);
}

ButtonLook button_variant_look(const QString& variant) {
    // The body font's family and size in bold, shared by the primary and success variants.
    constexpr FontSpec bold13{Theme::FONT_FAMILY, 13, true};
    // This is the secondary look. The comparisons below are exact and case-sensitive, so any text
    // that matches none of them keeps it; corner, height, border and alignment keep ButtonLook's
    // defaults.
    ButtonLook look{.fill = Theme::BTN_SECONDARY_BG,
                    .hover = Theme::BTN_SECONDARY_HOVER,
                    .text_color = Theme::TEXT_PRIMARY,
                    .font = Theme::FONT_BODY};
    if (variant == "primary") {
        look.fill = Theme::BTN_PRIMARY_BG;
        look.hover = Theme::BTN_PRIMARY_HOVER;
        look.text_color = "#ffffff";
        look.font = bold13;
    } else if (variant == "ghost") {
        look.fill = Theme::BTN_GHOST_BG;
        look.hover = Theme::BTN_GHOST_HOVER;
        look.text_color = Theme::TEXT_TERTIARY;
        look.font = Theme::FONT_CAPTION;
    } else if (variant == "success") {
        look.fill = Theme::ACCENT_GREEN_DIM;
        look.hover = "#14553a";
        look.text_color = "#ffffff";
        look.font = bold13;
    }
    return look;
}

StyledButton* _styled_button(QWidget* parent, const QString& text, const QString& variant,
                             int width, std::function<void()> command,
                             const ButtonSettings& further) {
    // The variant's look comes first and further overlays its set fields, so further wins.
    auto* button = new StyledButton(text, further.applied_to(button_variant_look(variant)), parent);
    // A width of 0 or more is fixed; a negative one sets nothing.
    if (width >= 0) button->setFixedWidth(width);
    on_click(button, std::move(command));
    return button;
}

// ---- Logo and window icon ----

namespace {

std::filesystem::path& assets_override() {
    // Built on the first call; an empty path means there is no override.
    static std::filesystem::path dir;
    return dir;
}

bool file_present(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be checked counts as missing.
    return std::filesystem::exists(file, ec);
}

// Reads a picture; on failure prints `warning` and the reason on standard output.
std::optional<QImage> read_picture(const std::filesystem::path& file, const char* warning) {
    // QImageReader is used so that its errorString can be printed when the read fails.
    QImageReader reader(QString::fromStdString(file.string()));
    QImage image = reader.read();
    if (image.isNull()) {
        std::cout << warning << reader.errorString().toStdString() << std::endl;
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::filesystem::path assets_dir() {
    // The override is checked on each call, so set_assets_dir_for_tests affects every later load.
    if (!assets_override().empty()) return assets_override();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "assets";
}

void set_assets_dir_for_tests(const std::filesystem::path& dir) { assets_override() = dir; }

std::optional<QPixmap> _load_logo(QSize size) { return _load_logo_from(assets_dir() / "logo.jpg", size); }

std::optional<QPixmap> _load_logo_from(const std::filesystem::path& file, QSize size) {
    // A missing file returns nothing without any output; only a failed read prints a warning.
    if (!file_present(file)) return std::nullopt;
    std::optional<QImage> read = read_picture(file, "[warn] Icon load failed: ");
    if (!read) return std::nullopt;
    // RGBA8888 keeps the bytes red, green, blue, alpha in memory order, so px[0] to px[2] are the
    // colours and px[3] is alpha.
    QImage image = read->convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* px = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            // Strictly above 220: (221, 230, 255) becomes transparent and (220, 255, 255) stays.
            // This runs before scaling, so the smoothing blends the edges with pixels that are
            // already transparent.
            if (px[0] > 220 && px[1] > 220 && px[2] > 220) px[3] = 0;
        }
    }
    // Only shrinks: if either side is too large, the picture is fitted with its proportions kept.
    // Example: 400×200 into 160×40 gives 80×40, while 100×30 stays as it is.
    if (image.width() > size.width() || image.height() > size.height()) {
        image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        std::cout << "[warn] Icon load failed: cannot convert the picture" << std::endl;
        return std::nullopt;
    }
    return pixmap;
}

void _set_window_icon(QWidget* window) { _set_window_icon_from(window, assets_dir() / "logo.jpg"); }

void _set_window_icon_from(QWidget* window, const std::filesystem::path& file) {
    if (!file_present(file)) return;
    std::optional<QImage> read = read_picture(file, "[warn] Window icon failed: ");
    if (!read) return;
    QPixmap icon = QPixmap::fromImage(
        read->scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (icon.isNull()) {
        std::cout << "[warn] Window icon failed: cannot convert the picture" << std::endl;
        return;
    }
    // The pixmap also stays on the window as the dynamic property "_icon_image", which property()
    // can read back.
    window->setProperty("_icon_image", icon);
    window->setWindowIcon(QIcon(icon));
}

}  // namespace larkspire
