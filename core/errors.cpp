#include "core/errors.h"

#include <system_error>

namespace larkspire {

void throw_errno(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace larkspire
