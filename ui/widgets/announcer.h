// Texts that a screen reader speaks without the focus moving to them.
#pragma once

#include <QString>
#include <QWidget>

namespace larkspire {

// A status bar in a window, taking no room and drawing nothing, through which the window's
// texts are spoken. Each text is shown as a notification and hidden again at once: a screen
// reader speaks a notification by its name when it is shown, and inside a status bar without
// naming its role. (Qt's AT-SPI bridge passes on neither a label's new text nor a new name as
// text.)
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* window);
    // Each text gets a notification of its own: a screen reader reads the name when it comes to
    // the event, which may be after later texts. The last few are kept for that.
    void announce(const QString& text);

    static constexpr int KEPT_NOTICES = 16;
};

// Has a screen reader speak `text` from `from`, through the announcer of its window (made on
// first use). Nothing is spoken while `from` is not shown, nor an empty text.
void announce(QWidget* from, const QString& text);

}  // namespace larkspire
