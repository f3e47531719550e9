/*
 * Finds the folders the program works from. The user's home comes from the environment or the
 * password database. The executable's folder comes from Qt when an application object exists,
 * otherwise from the system. The assets folder sits beneath it unless a test seam names another,
 * and the first-argument folder comes from Qt's argument list.
 */
#include "core/paths.h"

#include <cstdlib>
#include <stdexcept>

#include <QCoreApplication>
#include <QStringList>
#include <pwd.h>
#include <unistd.h>

#include "core/seams.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace larkspire::paths {

namespace fs = std::filesystem;

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    throw std::runtime_error("cannot determine the home folder");
}

fs::path executable_folder() {
    std::error_code ec;
    if (QCoreApplication::instance()) {
        const fs::path dir = QCoreApplication::applicationDirPath().toStdString();
        const auto real = fs::canonical(dir, ec);
        // When the Qt path cannot be made canonical, it is returned as given rather than empty.
        return ec ? dir : real;
    }
#ifdef __APPLE__
    char buffer[4096];
    uint32_t size = sizeof buffer;
    // A path longer than the buffer makes the call fail, giving an empty folder.
    if (_NSGetExecutablePath(buffer, &size) != 0) return {};
    const auto exe = fs::canonical(fs::path(buffer), ec);
#else
    // /proc/self/exe is a link to the running binary, which canonical resolves.
    const auto exe = fs::canonical("/proc/self/exe", ec);
#endif
    return ec ? fs::path() : exe.parent_path();
}

fs::path assets_folder() {
    if (auto dir = seams::assets_dir()) return std::move(*dir);
    const fs::path executable = executable_folder();
    return executable.empty() ? fs::path() : executable / "assets";
}

std::optional<fs::path> first_argument_folder() {
    // arguments() warns when there is no application object.
    if (!QCoreApplication::instance()) return std::nullopt;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.isEmpty()) return std::nullopt;
    return fs::path(arguments.first().toStdString()).parent_path();
}

}  // namespace larkspire::paths
