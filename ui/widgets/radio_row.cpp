#include "ui/widgets/radio_row.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "ui/guard.h"
#include "ui/theme.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/text_var.h"

namespace larkspire {

QString radio_button_style() {
    // With the focus the ring turns to the focus colour; a checked one keeps its fill inside it.
    return QStringLiteral(
               "QRadioButton { color: %1; background: transparent; spacing: 6px; outline: none; %2 }"
               " QRadioButton::indicator { width: 16px; height: 16px; border-radius: 11px;"
               " border: 3px solid %3; background: transparent; }"
               " QRadioButton::indicator:hover { border-color: %4; }"
               " QRadioButton::indicator:checked { border: 6px solid %4; width: 10px; height: 10px;"
               " background: %5; }"
               " QRadioButton::indicator:focus { border-color: %6; }"
               " QRadioButton::indicator:checked:focus { border: 3px solid %6; width: 16px; height: 16px;"
               " background: %4; }")
        .arg(Theme::TEXT_PRIMARY, Theme::FONT_BODY.css(), Theme::BORDER_SUBTLE, Theme::ACCENT_BLUE,
             Theme::BG_SURFACE, Theme::FOCUS_RING);
}

QWidget* radio_row(QWidget* parent, TextVar* var,
                   const std::vector<std::pair<QString, QString>>& choices) {
    auto* row = new QWidget(parent);
    stack(row, Qt::Horizontal);
    auto* group = new QButtonGroup(row);
    group->setExclusive(false);  // so a value outside the choices can leave all unchecked
    const QString style = radio_button_style();
    for (const auto& [text, value] : choices) {
        auto* radio = new QRadioButton(text, row);
        radio->setStyleSheet(style);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setProperty("value", value);
        group->addButton(radio);
        pack(row, radio, Pack().padx(0, 20));
        QObject::connect(radio, &QRadioButton::clicked, var,
                         [var, value] { run_guarded([&] { var->set(value); }); });
    }
    auto show_value = [group](const QString& value) {
        for (QAbstractButton* b : group->buttons()) b->setChecked(b->property("value") == value);
    };
    show_value(var->get());
    QObject::connect(var, &TextVar::changed, row, show_value);
    return row;
}

}  // namespace larkspire
