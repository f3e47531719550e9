#include "ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace larkspire {
namespace {

// A tooltip is a label window that takes the style sheets of the widget it tells about (a
// heading's font, a transparent fill). Each one is given a style sheet of its own, which wins
// over those, again whenever the toolkit resets it (it does so each time it places the tip,
// before it sizes it).
class TooltipLook final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish && event->type() != QEvent::StyleChange) return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && label->windowType() == Qt::ToolTip && label->styleSheet() != css_) {
            label->setStyleSheet(css_);
        }
        return false;
    }

private:
    const QString css_ =
        QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; padding: 2px 4px; %4")
            .arg(Theme::BG_SURFACE, Theme::TEXT_PRIMARY, Theme::BORDER_SUBTLE, Theme::FONT_BODY.css());
};

}  // namespace

void install_font_substitutions() {
    static const bool installed = [] {
        QFont::insertSubstitution(Theme::FONT_FAMILY, "Inter");
        QFont::insertSubstitution(Theme::FONT_FAMILY_MONO, "DejaVu Sans Mono");
        return true;
    }();
    (void)installed;
}

void install_tooltip_look() {
    static const bool installed = [] {
        qApp->installEventFilter(new TooltipLook(qApp));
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
