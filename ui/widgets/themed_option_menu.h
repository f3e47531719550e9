// The option menu of the scraper panels: the dropdown look, its arrow drawn on the arrow button.
#pragma once

#include <QComboBox>
#include <QStringList>

namespace larkspire {

class ThemedOptionMenu : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// An option menu with the shared dropdown look, `width` pixels wide.
QComboBox* themed_option_menu(QWidget* parent, const QStringList& values, int width);

}  // namespace larkspire
