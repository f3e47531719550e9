// The option menu: a fixed list of choices, showing any text.
#pragma once

#include <QComboBox>
#include <QString>
#include <QStringList>

#include "ui/theme.h"

namespace larkspire {

// Its value is what it shows: the current choice, whether picked or set in code; a value set
// that is not one of the choices (a stored minute "07") is shown as it is until another choice
// is made. A screen reader is told its accessible name and its value together ("Hour, 11"), and
// hears a value changed by a key or the wheel while the list is closed.
class OptionMenu : public QComboBox {
    Q_OBJECT
public:
    // How the arrow on the arrow button is drawn: a style-sheet triangle that takes the button's
    // hover colour at its sides, or painted over the button in the text colour.
    enum class ArrowMark { Sheet, Painted };

    // The look of a menu: field, arrow button (and its hover), list, list hover, text, corner;
    // the text's padding, the arrow button's width, its mark and the entries the open list shows.
    struct Look {
        QString field, arrow, arrow_hover, list, list_hover, text;
        FontSpec font;
        int corner_radius;
        int height;
        int padding_left = 10;
        int padding_right = 4;
        int arrow_width = 22;
        ArrowMark arrow_mark = ArrowMark::Sheet;
        int visible_items = 12;
    };

    OptionMenu(const QStringList& choices, const QString& value, const Look& look, QWidget* parent);
    const QString& value() const { return value_; }
    void set_value(const QString& value);

signals:
    void value_changed(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A new value from the current entry.
    void take(const QString& value);
    void show_value(const QString& value);
    // Has a screen reader speak the value when it is not `before`.
    void speak_change(const QString& before);

    Look look_;
    QString value_;
    bool setting_ = false;  // set_value is choosing the matching entry
};

// The shared dropdown colours, as the posting-time rows show them: input field, hover-coloured
// arrow, corner INPUT_CORNER.
OptionMenu::Look dropdown_style();

// An option menu of the source panels and the assign card: the dropdown colours, a wider arrow
// button with a painted arrow, `width` pixels wide; its value starts as the first of `values`.
OptionMenu* themed_option_menu(QWidget* parent, const QStringList& values, int width);

}  // namespace larkspire
