// Placeholders for window methods that their own files implement; each file that lands removes
// its part here.
#include "ui/app.h"

namespace larkspire {

// Scheduling run (ui/pages/*.cpp)
void App::_schedule_batch() {}
void App::_cancel_schedule() {}

}  // namespace larkspire
