// Folders the program finds on its own: the user's home and the files beside the executable.
#pragma once

#include <filesystem>
#include <optional>

namespace larkspire::paths {

// The user's home folder: $HOME, else the user database's entry. Throws std::runtime_error
// when neither names one.
std::filesystem::path home_folder();

// The folder of the running executable, symbolic links resolved; empty when unknown.
std::filesystem::path executable_folder();

// The folder "assets" beside the executable (or the one a test set, seams::set_assets_dir);
// empty when the executable's folder is unknown.
std::filesystem::path assets_folder();

// The folder part of the program's first argument as Qt gives it, links not resolved: empty for
// a bare name, which stands for the current folder. Nothing without an application object.
std::optional<std::filesystem::path> first_argument_folder();

}  // namespace larkspire::paths
