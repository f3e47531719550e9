// The themed button: its look, the four variants, and button commands run under the guard.
#pragma once

#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

#include "ui/theme.h"

namespace larkspire {

// Connects a button's click to `command`, run under run_guarded. An empty command does nothing.
void on_click(QAbstractButton* button, std::function<void()> command);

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
    QString focus_ring = Theme::FOCUS_RING;      // a dark one on a light fill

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

// A push button that keeps its look, so a part of it can be changed later (set_look). Its text
// is shown as written: an "&" in it is no shortcut mark (text() holds it doubled).
class StyledButton : public QPushButton {
    Q_OBJECT
public:
    StyledButton(const QString& text, const ButtonLook& look, QWidget* parent);
    // Hides QAbstractButton::setText, which reads "&" as a shortcut mark.
    void setText(const QString& text);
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

}  // namespace larkspire
