// Caption selection and the captions.txt reader.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace larkspire::captions {

// File name → caption, as read from one captions.txt.
using FileCaptions = std::unordered_map<std::string, std::string>;

// The 114 generic captions, in their stored order.
extern const std::vector<std::string> GENERIC_CAPTIONS;

// Reads folder/captions.txt; empty when the file does not exist. Bytes that are not UTF-8 and
// other file-system failures throw.
FileCaptions load_captions_from_file(const std::filesystem::path& folder);

// The caption for one file under a caption mode ("none", "file", anything else = "auto").
std::string get_caption(const std::string& filename, const std::string& caption_mode,
                        const FileCaptions* file_captions = nullptr);

}  // namespace larkspire::captions
