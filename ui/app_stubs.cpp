// Placeholders for window methods that their own files implement; each file that lands removes
// its part here.
#include "ui/app.h"

namespace larkspire {

// Page list and page management (ui/page_list.cpp)
void App::_refresh_page_list() {}
void App::_create_page_button(const db::PageRecord&, bool) {}
void App::_select_page(const db::PageRecord&) {}
void App::_add_page() {}
void App::_on_page_added() {}
void App::_reconnect_page() {}
void App::_on_page_reconnected() {}
void App::_remove_page() {}

// Update banner (ui/update_banner.cpp)
void App::_check_updates() {}
void App::_show_update_banner(const updater::UpdateInfo&) {}
void App::_dismiss_update_banner() {}

// Settings panel (ui/pages/*.cpp)
void App::_build_page_panel(const db::PageRecord&) {}

}  // namespace larkspire
