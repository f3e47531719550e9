#include "ui/widgets/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace larkspire {

namespace {

const char* const ANNOUNCED_TEXT = "announced_text";

// A notification of an announcer, named for its text.
class AccessibleNotice final : public QAccessibleWidget {
public:
    explicit AccessibleNotice(QWidget* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? widget()->property(ANNOUNCED_TEXT).toString()
                                      : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* accessible_announcer(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(Announcer::staticMetaObject.className())) {
        return new QAccessibleWidget(static_cast<Announcer*>(object), QAccessible::StatusBar);
    }
    // Its notifications are plain widgets.
    if (class_name == QLatin1String("QWidget") && object && qobject_cast<Announcer*>(object->parent())) {
        return new AccessibleNotice(static_cast<QWidget*>(object));
    }
    return nullptr;
}

// Takes no room and no input.
void make_invisible(QWidget* widget) {
    widget->setFixedSize(0, 0);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace

Announcer::Announcer(QWidget* window) : QWidget(window) {
    static const bool accessible = (QAccessible::installFactory(accessible_announcer), true);
    (void)accessible;
    make_invisible(this);
    show();  // with its window
}

void Announcer::announce(const QString& text) {
    auto* notice = new QWidget(this);
    make_invisible(notice);
    notice->setProperty(ANNOUNCED_TEXT, text);
    // Hidden again at once, so that nothing is spoken again when the window is shown again.
    notice->show();
    notice->hide();
    const QList<QWidget*> notices = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i + KEPT_NOTICES < notices.size(); ++i) delete notices[i];
}

void announce(QWidget* from, const QString& text) {
    if (text.isEmpty() || !from->isVisible()) return;
    // In the window, not beside the text: a screen reader that has lost the focus says where a
    // notification is, and the window says it in one word.
    QWidget* window = from->window();
    auto* announcer = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!announcer) announcer = new Announcer(window);
    announcer->announce(text);
}

}  // namespace larkspire
