// The sidebar logo and the window icon, both read from assets/logo.jpg on every call.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QWidget>
#include <filesystem>
#include <optional>

namespace larkspire {

// The folder "assets" beside the executable.
std::filesystem::path assets_dir();

// The sidebar logo from assets/logo.jpg: near-white pixels (each of red, green, blue above
// 220) made transparent, then shrunk to fit `size` (never enlarged). Nothing when the file is
// missing (silently) or unreadable ("[warn] Icon load failed: ..." on standard output).
std::optional<QPixmap> _load_logo(QSize size = QSize(160, 40));
std::optional<QPixmap> _load_logo_from(const std::filesystem::path& file, QSize size);

// Sets `window`'s own icon from assets/logo.jpg at 64 by 64 and keeps the picture in the
// window's "_icon_image" property. A missing file changes nothing; an unreadable one prints
// "[warn] Window icon failed: ..." on standard output.
void _set_window_icon(QWidget* window);
void _set_window_icon_from(QWidget* window, const std::filesystem::path& file);

// Tests: points assets_dir() somewhere else (empty path: back to the folder beside the
// executable).
void set_assets_dir_for_tests(const std::filesystem::path& dir);

}  // namespace larkspire
