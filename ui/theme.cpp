#include "ui/theme.h"

namespace larkspire {

void install_font_substitutions() {
    static const bool installed = [] {
        QFont::insertSubstitution(Theme::FONT_FAMILY, "Inter");
        QFont::insertSubstitution(Theme::FONT_FAMILY_MONO, "DejaVu Sans Mono");
        return true;
    }();
    (void)installed;
}

QFont FontSpec::qfont() const {
    install_font_substitutions();
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QString FontSpec::css() const {
    install_font_substitutions();
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(QString::fromUtf8(family))
        .arg(pixel_size)
        .arg(bold ? "bold" : "normal");
}

}  // namespace larkspire
