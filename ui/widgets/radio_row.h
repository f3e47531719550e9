// Radio buttons bound to a text variable.
#pragma once

#include <QString>
#include <QWidget>
#include <utility>
#include <vector>

class QButtonGroup;
class QRadioButton;

namespace larkspire {

class TextVar;

// A row of radio buttons that the keyboard works as one group: Tab stops at the checked button
// only (the first while none is checked), and the arrow keys move to the previous or next
// button and choose it. A screen reader hears it as a named group of its buttons.
class RadioRow : public QWidget {
    Q_OBJECT
public:
    explicit RadioRow(QWidget* parent);
    // Adds a button at the end of the row (placing it is the caller's).
    void add(QRadioButton* radio);
    // Checks the button whose "value" property is `value`, none when no button has it.
    void show_value(const QString& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void set_tab_stop(QRadioButton* stop);

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    QRadioButton* tab_stop_ = nullptr;
};

// A row of radio buttons bound to `var` ((label, value) pairs, side by side from the left with
// 20 after each), named `name` for a screen reader. A click writes the variable; a write checks
// the matching button (none when no button has that value).
RadioRow* radio_row(QWidget* parent, TextVar* var, const QString& name,
                    const std::vector<std::pair<QString, QString>>& choices);

// The style sheet of those radio buttons; the keyboard focus rings the indicator.
QString radio_button_style();

}  // namespace larkspire
