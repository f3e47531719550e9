// What a screen reader hears from the window, read in the process. Qt's AT-SPI bridge passes on
// an object's role and name (not Qt's value text), and a shown object as state-changed:showing,
// for which a screen reader speaks a notification by its name; these helpers read the same.
#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

namespace larkspire::testsupport {

// The name that a screen reader reads for `widget`.
inline std::string atspi_name(QWidget* widget) {
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(widget);
    return told ? told->text(QAccessible::Name).toStdString() : "(no interface)";
}

// Records, while it lives, the name of each notification shown, in order: what a screen reader
// speaks without the focus moving. Without a screen reader (offscreen) Qt sends no accessibility
// events, so it watches the show event, which Qt sends in the same step as the accessibility
// event that the bridge passes on.
class Spoken : public QObject {
public:
    Spoken() { QCoreApplication::instance()->installEventFilter(this); }
    ~Spoken() override { QCoreApplication::instance()->removeEventFilter(this); }

    // What was spoken since the last call.
    std::vector<std::string> take() { return std::exchange(said_, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(watched);
            if (shown && shown->role() == QAccessible::Notification) {
                said_.push_back(shown->text(QAccessible::Name).toStdString());
            }
        }
        return false;
    }

private:
    std::vector<std::string> said_;
};

}  // namespace larkspire::testsupport
