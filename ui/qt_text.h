// Text from the core (UTF-8 std::string) as Qt text.
#pragma once

#include <QString>
#include <string>

namespace larkspire {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace larkspire
