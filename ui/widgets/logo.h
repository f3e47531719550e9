// The sidebar logo and the window icon, both read from assets/logo.jpg on every call.
#pragma once

#include <QPixmap>
#include <QSize>
#include <filesystem>
#include <optional>

class QLabel;
class QWidget;

namespace larkspire {

// The sidebar logo from assets/logo.jpg: near-white pixels (each of red, green, blue above
// 220) made transparent, then shrunk to fit `size` (never enlarged), in device-independent
// pixels; on a high-density screen it keeps up to the screen's pixel ratio times as many
// pixels (its devicePixelRatio). Nothing when the file is missing (silently) or unreadable
// ("[warn] Icon load failed: ..." on standard output).
std::optional<QPixmap> _load_logo(QSize size = QSize(160, 40));
// The same from any picture file.
std::optional<QPixmap> load_logo_from(const std::filesystem::path& file, QSize size);

// The sidebar's logo in `parent`, not placed: the logo picture that fits 224 by 56, or else the
// text mark "LKS" (bold 20, ACCENT_BLUE), centred; a screen reader hears the application's name.
QLabel* sidebar_logo(QWidget* parent);

// Sets `window`'s own icon from assets/logo.jpg at 64 by 64 and keeps the picture in the
// window's "_icon_image" property. A missing file changes nothing; an unreadable one prints
// "[warn] Window icon failed: ..." on standard output.
void _set_window_icon(QWidget* window);

}  // namespace larkspire
