/*
 * Turns failed file-system steps into FileError exceptions whose text gives the reason before the
 * step. reason_text maps common errno values to fixed wording, reason_first_text capitalizes that
 * and appends the step, and throw_reason_first builds and throws the exception. FileCheck values
 * get their own error category, so the program's own checks read like system reasons.
 */
#include "core/errors.h"

#include <utility>

#include "core/text.h"

namespace larkspire {

// what() is overridden to return message_, so the user sees exactly the built sentence and not
// whatever the base class adds around it.
FileError::FileError(std::string text, const std::filesystem::path& path, std::error_code error)
    : std::filesystem::filesystem_error(text, path, error), message_(std::move(text)) {}

namespace {

class FileCheckCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file check"; }
    std::string message(int value) const override {
        switch (static_cast<FileCheck>(value)) {
            case FileCheck::not_regular: return "not a regular file";
        }
        return "unknown file check";
    }
};

}  // namespace

std::error_code make_error_code(FileCheck check) {
    // The static gives one category object for the process; error_code compares categories by
    // address, so every call must return the same instance.
    static const FileCheckCategory category;
    return {static_cast<int>(check), category};
}

std::string reason_text(std::error_code error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
            case EACCES:
            case EPERM: return "permission denied";
            case ENOENT: return "no such file or folder";
            case ENOTDIR: return "not a folder";
            case EISDIR: return "it is a folder";
            case ENOSPC: return "the disk is full";
            case EROFS: return "the disk is read-only";
            default: break;
        }
    }
    std::string text = error.message();
    // Only the first character is lowered, so "Operation not permitted" becomes "operation not
    // permitted".
    if (!text.empty()) text[0] = text::ascii_lower(text[0]);
    return text;
}

std::string reason_first_text(std::error_code error, const std::string& step) {
    std::string text = reason_text(error);
    if (!text.empty()) text[0] = text::ascii_upper(text[0]);
    return text + ": " + step;
}

void throw_reason_first(const std::string& step, const std::filesystem::path& path, std::error_code error) {
    throw FileError(reason_first_text(error, step), path, error);
}

void throw_reason_first(const std::string& step, const std::filesystem::path& path, int error) {
    throw_reason_first(step, path, std::error_code(error, std::generic_category()));
}

}  // namespace larkspire
