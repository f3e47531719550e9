/*
 * Holds one string: set always stores the value and emits changed, even for unchanged text.
 */
#include "ui/widgets/text_var.h"

namespace larkspire {

TextVar::TextVar(const QString& value, QObject* parent) : QObject(parent), value_(value) {}

void TextVar::set(const QString& value) {
    value_ = value;
    emit changed(value_);
}

}  // namespace larkspire
