// Placeholders for window methods that their own files implement; each file that lands removes
// its part here.
#include "ui/app.h"

namespace larkspire {

// Scheduling run (ui/pages/*.cpp)
void App::_schedule_batch() {}
void App::_cancel_schedule() {}

// Scraper panels (ui/scrapers/*.cpp)
void App::_show_scraper() {}
void App::_show_kym() {}
void App::_show_yt() {}

}  // namespace larkspire
