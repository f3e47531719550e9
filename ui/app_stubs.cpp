// Placeholders for window methods that their own files implement; each file that lands removes
// its part here.
#include "ui/app.h"

namespace larkspire {

// Settings panel (ui/pages/*.cpp)
void App::_build_page_panel(const db::PageRecord&) {}

}  // namespace larkspire
