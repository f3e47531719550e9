#include "ui/widgets/radio_row.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QRadioButton>
#include <algorithm>

#include "ui/guard.h"
#include "ui/theme.h"
#include "ui/widgets/accessible.h"
#include "ui/widgets/pack.h"
#include "ui/widgets/text_var.h"

namespace larkspire {

namespace {

// What a screen reader is told of the row: a group named as the row is, holding its buttons.
class AccessibleRadioRow final : public QAccessibleWidget {
public:
    explicit AccessibleRadioRow(RadioRow* row) : QAccessibleWidget(row, QAccessible::Grouping) {}
};

}  // namespace

RadioRow::RadioRow(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    install_accessible<RadioRow, AccessibleRadioRow>();
    group_->setExclusive(false);  // so a value outside the choices can leave all unchecked
}

void RadioRow::add(QRadioButton* radio) {
    group_->addButton(radio);
    radio->installEventFilter(this);  // before the button's own handling of the arrow keys
    buttons_.push_back(radio);
}

void RadioRow::show_value(const QString& value) {
    for (QRadioButton* b : buttons_) b->setChecked(b->property("value") == value);
    const auto checked =
        std::find_if(buttons_.begin(), buttons_.end(), [](QRadioButton* b) { return b->isChecked(); });
    set_tab_stop(checked == buttons_.end() ? buttons_.front() : *checked);
}

bool RadioRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    int step = 0;
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) step = -1;
    if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) step = 1;
    const auto at = std::find(buttons_.begin(), buttons_.end(), watched);
    if (step == 0 || at == buttons_.end()) return false;
    // Past either end the key does nothing, and scrolls nothing either.
    const std::ptrdiff_t index = (at - buttons_.begin()) + step;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(buttons_.size())) return true;
    QRadioButton* next = buttons_[static_cast<std::size_t>(index)];
    next->click();
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void RadioRow::set_tab_stop(QRadioButton* stop) {
    // The buttons take the present stop's place in the Tab chain, in their order: placing the row
    // put its stop where the row is on screen, and the others may still be where they were made.
    if (tab_stop_ && tab_stop_ != stop) {
        QWidget* before = tab_stop_->previousInFocusChain();
        while (std::find(buttons_.begin(), buttons_.end(), before) != buttons_.end())
            before = before->previousInFocusChain();
        for (QRadioButton* b : buttons_) {
            QWidget::setTabOrder(before, b);
            before = b;
        }
    }
    for (QRadioButton* b : buttons_) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
    tab_stop_ = stop;
}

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

RadioRow* radio_row(QWidget* parent, TextVar* var, const QString& name,
                    const std::vector<std::pair<QString, QString>>& choices) {
    auto* row = new RadioRow(parent);
    row->setAccessibleName(name);
    stack(row, Qt::Horizontal);
    const QString style = radio_button_style();
    for (const auto& [text, value] : choices) {
        auto* radio = new QRadioButton(text, row);
        radio->setStyleSheet(style);
        radio->setCursor(Qt::PointingHandCursor);
        radio->setProperty("value", value);
        row->add(radio);
        pack(row, radio, Pack().padx(0, 20));
        QObject::connect(radio, &QRadioButton::clicked, var,
                         [var, value] { run_guarded([&] { var->set(value); }); });
    }
    row->show_value(var->get());
    QObject::connect(var, &TextVar::changed, row, [row](const QString& value) { row->show_value(value); });
    return row;
}

}  // namespace larkspire
