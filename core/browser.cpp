#include "core/browser.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include "core/seams.h"
#include "core/text.h"

namespace larkspire::browser {

namespace {

bool is_web_link(const std::string& url) {
    const std::string head = text::ascii_lower(std::string_view(url).substr(0, 8));
    return head.rfind("https://", 0) == 0 || head.rfind("http://", 0) == 0;
}

}  // namespace

bool open_with_platform(const std::string& url) {
#if defined(Q_OS_MACOS)
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    return QProcess::startDetached(program, QStringList{QString::fromStdString(url)});
}

bool open_url(const std::string& url) {
    // Links come from outside answers: never let one name a local file or another handler.
    if (!is_web_link(url)) return false;
    const seams::Opener replaced = seams::browser_opener();
    return replaced ? replaced(url) : open_with_platform(url);
}

}  // namespace larkspire::browser
