// Small building blocks of the settings panel: a text variable with a write notification, an
// option menu that shows any text and radio buttons bound to a variable.
#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/theme.h"

namespace larkspire {

// A text value that controls show and edit; every write notifies, also one of the same text.
class TextVar : public QObject {
    Q_OBJECT
public:
    TextVar(const QString& value, QObject* parent);
    const QString& get() const { return value_; }
    void set(const QString& value);

signals:
    void changed(const QString& value);

private:
    QString value_;
};

// An option menu with a fixed list of choices. Its value is what it shows; a value that is not
// one of the choices (a stored minute "07") is shown as it is until the user picks a choice.
class OptionMenu : public QComboBox {
    Q_OBJECT
public:
    // The look of a menu: field, arrow button (and its hover), list, list hover, text, corner.
    struct Look {
        QString field, arrow, arrow_hover, list, list_hover, text;
        FontSpec font;
        int corner_radius;
        int height;
    };

    OptionMenu(const QStringList& choices, const QString& value, const Look& look, QWidget* parent);
    const QString& value() const { return value_; }
    void set_value(const QString& value);

signals:
    void value_changed(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString value_;
};

// The menus of the posting-time rows: input field, hover-coloured arrow, corner INPUT_CORNER.
OptionMenu::Look dropdown_style();

// A row of radio buttons bound to `var` ((label, value) pairs, side by side from the left with
// 20 after each). A click writes the variable; a write checks the matching button (none when
// no button has that value).
QWidget* radio_row(QWidget* parent, TextVar* var,
                   const std::vector<std::pair<QString, QString>>& choices);

}  // namespace larkspire
