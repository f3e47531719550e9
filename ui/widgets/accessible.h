// The accessible interface of a widget class of our own.
#pragma once

#include <QAccessible>
#include <QLatin1String>
#include <QObject>
#include <QString>

namespace larkspire {

// Has Qt give every widget of exactly the class Widget (not of a class derived from it) the
// interface Interface(widget). Call it in Widget's constructor: the factory is installed once.
template <class Widget, class Interface>
void install_accessible() {
    static const bool installed =
        (QAccessible::installFactory([](const QString& class_name, QObject* object) -> QAccessibleInterface* {
             auto* widget = qobject_cast<Widget*>(object);
             if (!widget || class_name != QLatin1String(Widget::staticMetaObject.className())) return nullptr;
             return new Interface(widget);
         }),
         true);
    (void)installed;
}

}  // namespace larkspire
