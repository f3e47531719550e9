// A text variable: a value that controls show and edit, with a write notification.
#pragma once

#include <QObject>
#include <QString>

namespace larkspire {

// Every write notifies, also one of the same text.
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

}  // namespace larkspire
