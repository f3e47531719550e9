// The option menu of the settings panel: a fixed list of choices, showing any text.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "ui/theme.h"

namespace larkspire {

// Its value is what it shows; a value that is not one of the choices (a stored minute "07")
// is shown as it is until the user picks a choice.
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

}  // namespace larkspire
