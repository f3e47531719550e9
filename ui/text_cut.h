// Cutting shown texts to a number of characters (code points, never half a surrogate pair).
#pragma once

#include <QString>
#include <string>

namespace larkspire {

// The first `n` code points of `text`, without an ellipsis.
inline QString first_chars(const QString& text, int n) {
    qsizetype i = 0;
    for (int count = 0; i < text.size() && count < n; ++count) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    }
    return i >= text.size() ? text : text.left(i);
}

inline QString first_chars(const std::string& utf8, int n) {
    return first_chars(QString::fromStdString(utf8), n);
}

// Number of code points in `text`.
inline qsizetype char_count(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++count) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    }
    return count;
}

}  // namespace larkspire
