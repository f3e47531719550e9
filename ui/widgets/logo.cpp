/*
 * Reads the logo picture from disk on every call, for the sidebar label and the window icon.
 * load_logo_from clears near-white pixels, shrinks the picture to the requested size times the
 * screen's pixel ratio, and sets the pixmap's devicePixelRatio so it draws no larger than that
 * size. sidebar_logo falls back to a text mark when no pixmap comes back.
 */
#include "ui/widgets/logo.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <iostream>
#include <system_error>

#include "core/config.h"
#include "core/paths.h"
#include "ui/qt_text.h"
#include "ui/theme.h"
#include "ui/widgets/themed_label.h"

namespace larkspire {

namespace {

bool file_present(const std::filesystem::path& file) {
    // The error_code overload reports a failing check as absent instead of throwing.
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

// Reads a picture; on failure prints `warning` and the reason on standard output.
std::optional<QImage> read_picture(const std::filesystem::path& file, const char* warning) {
    QImageReader reader(qs(file.string()));
    QImage image = reader.read();
    if (image.isNull()) {
        std::cout << warning << reader.errorString().toStdString() << std::endl;
        return std::nullopt;
    }
    return image;
}

}  // namespace

std::optional<QPixmap> _load_logo(QSize size) {
    return load_logo_from(paths::assets_folder() / "logo.jpg", size);
}

std::optional<QPixmap> load_logo_from(const std::filesystem::path& file, QSize size) {
    if (!file_present(file)) return std::nullopt;
    std::optional<QImage> read = read_picture(file, "[warn] Icon load failed: ");
    if (!read) return std::nullopt;
    QImage image = read->convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* px = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, px += 4) {
            // In RGBA8888 each pixel is red, green, blue, alpha in that byte order, so px[0..2]
            // are the colour and px[3] the alpha.
            if (px[0] > 220 && px[1] > 220 && px[2] > 220) px[3] = 0;
        }
    }
    // Shrunk for the screen's pixels, then shown at the size of the picture that fits `size`
    // (never enlarged): on a high-density screen the pixmap keeps more pixels than it covers.
    const qreal ratio = std::max<qreal>(1, qGuiApp ? qGuiApp->devicePixelRatio() : 1);
    // With size 224 by 56 on a screen of ratio 2, the box is 448 by 112, and a 1000 by 250 picture
    // shrinks to 448 by 112.
    const QSize box = (QSizeF(size) * ratio).toSize();
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) {
        std::cout << "[warn] Icon load failed: cannot convert the picture" << std::endl;
        return std::nullopt;
    }
    // Then 448/224 and 112/56 give ratio 2, so it covers 224 by 56; a 100 by 25 picture keeps
    // ratio 1 and its own size.
    pixmap.setDevicePixelRatio(
        std::max({qreal(1), qreal(image.width()) / size.width(), qreal(image.height()) / size.height()}));
    return pixmap;
}

QLabel* sidebar_logo(QWidget* parent) {
    auto* label = new QLabel(parent);
    if (std::optional<QPixmap> logo = _load_logo(QSize(224, 56))) {
        label->setPixmap(*logo);
        label->setStyleSheet("background: transparent;");
    } else {
        label->setText("LKS");
        style_label(label, FontSpec{Theme::FONT_FAMILY, 20, true}, Theme::ACCENT_BLUE);
    }
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(APP_NAME);
    return label;
}

void _set_window_icon(QWidget* window) {
    const std::filesystem::path file = paths::assets_folder() / "logo.jpg";
    if (!file_present(file)) return;
    std::optional<QImage> read = read_picture(file, "[warn] Window icon failed: ");
    if (!read) return;
    QPixmap icon = QPixmap::fromImage(
        read->scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (icon.isNull()) {
        std::cout << "[warn] Window icon failed: cannot convert the picture" << std::endl;
        return;
    }
    window->setProperty("_icon_image", icon);
    window->setWindowIcon(QIcon(icon));
}

}  // namespace larkspire
