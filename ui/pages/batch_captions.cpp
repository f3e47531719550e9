// Kept apart from batch_plan.cpp so that planning alone does not pull in the captions code.
#include <memory>
#include <optional>

#include "core/captions.h"
#include "ui/pages/batch_plan.h"

namespace larkspire {

CaptionChooser caption_chooser(const std::string& caption_mode, const std::string& folder) {
    auto loaded = std::make_shared<std::optional<captions::FileCaptions>>();
    return [caption_mode, folder, loaded](const std::string& file_name) {
        if (caption_mode != "file") return captions::get_caption(file_name, caption_mode, nullptr);
        if (!*loaded) *loaded = captions::load_captions_from_file(folder);
        return captions::get_caption(file_name, caption_mode, &**loaded);
    };
}

}  // namespace larkspire
