/*
 * Builds the themed push button. ButtonLook turns colours, font and sizes into one style sheet.
 * button_variant_look gives the base look for a variant name, and ButtonSettings overrides chosen
 * fields on a copy of it. _styled_button chains the two, fixes the width and connects the command
 * through on_click. StyledButton keeps its look, so set_look can change part of it and reapply
 * both the sheet and the fixed height.
 */
#include "ui/widgets/styled_button.h"

#include <algorithm>

#include "ui/guard.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/style_sheet.h"

namespace larkspire {

void on_click(QAbstractButton* button, std::function<void()> command) {
    // An empty function is never connected, so a click on that button runs nothing instead of
    // calling an empty std::function.
    if (!command) return;
    QObject::connect(button, &QAbstractButton::clicked, button, [button, command = std::move(command)] {
        // The RunningCommand for the button is held exactly for the span of the guarded run.
        const RunningCommand running(button);
        run_guarded(command);
    });
}

QString ButtonLook::style_sheet() const {
    // Left is tested before right, so an alignment holding both gives "left"; AlignCenter has
    // neither flag and gives "center".
    const char* align = text_align & Qt::AlignLeft    ? "left"
                        : text_align & Qt::AlignRight ? "right"
                                                      : "center";
    // Disabled text takes the toolkit's default grey. The focus ring takes the border's place
    // and as much of the padding as it is wider, so the text stays where it is.
    constexpr int padding = 8;
    // Padding example with a ring of 2 and no border: the focused padding is 8 + 0 - 2 = 6, so
    // ring plus padding is 8, as unfocused, and the text does not move. A ring wider than padding
    // plus border clamps to 0.
    const int ring = Theme::FOCUS_RING_WIDTH;
    // Each arg fills the lowest markers still open, so the calls must stay in this order to reach
    // %1 to %12.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: %3px solid %4;"
               " border-radius: %5px; padding: 0 %9px; text-align: %6; %7 }"
               " QPushButton:hover { background-color: %8; }"
               " QPushButton:disabled { color: #999999; }"
               " QPushButton:focus { border: %10px solid %11; padding: 0 %12px; outline: none; }")
        .arg(css_color(fill), css_color(text_color))
        .arg(border_width)
        .arg(css_color(border_color))
        .arg(corner_radius)
        .arg(align, font.css(), css_color(hover))
        .arg(padding)
        .arg(ring)
        .arg(css_color(focus_ring))
        .arg(std::max(0, padding + border_width - ring));
}

ButtonLook ButtonSettings::applied_to(ButtonLook look) const {
    // Each set optional replaces its field on the copy; focus_ring has no optional and always
    // keeps the passed look's value.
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
    : QPushButton(button_text(text), parent), look_(look) {
    setCursor(Qt::PointingHandCursor);
    // The constructor already stored the look, but set_look also applies the sheet and the fixed
    // height.
    set_look(look);
}

void StyledButton::setText(const QString& text) { QPushButton::setText(button_text(text)); }

void StyledButton::set_look(const ButtonLook& look) {
    look_ = look;
    setStyleSheet(look_.style_sheet());
    // The height is fixed, not hinted, so a look with another height resizes the button at once.
    setFixedHeight(look_.height);
}

// The comparison is exact and case-sensitive; "secondary" and any unknown name keep this starting
// look.
ButtonLook button_variant_look(const QString& variant) {
    constexpr FontSpec bold13{Theme::FONT_FAMILY, 13, true};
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
    // Variant first, then `further`, so a field set in `further` always wins.
    auto* button = new StyledButton(text, further.applied_to(button_variant_look(variant)), parent);
    // Zero is a valid fixed width; only a negative width leaves the button free.
    if (width >= 0) button->setFixedWidth(width);
    on_click(button, std::move(command));
    return button;
}

}  // namespace larkspire
