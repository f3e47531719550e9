// The scheduling run: planning and the question on the event loop, then a worker that
// publishes the batch's items one by one; Cancel asks it to stop between items. The run
// belongs to the window (its run and cancel flags are App::_schedule, shared with the worker)
// and shows itself in whichever settings panel is shown when each of its updates runs.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace larkspire {

namespace db {
struct PageRecord;
}
namespace batch_plan {
struct BatchItem;
}
class App;
struct RunFlags;

namespace schedule_run {

// "Schedule Next Batch": nothing while a run is under way or without a selected page. Saves
// the panel, plans from the stored page, asks, then starts the worker.
void schedule_batch(App& app);

// The worker's body: logs each item's attempt, publishes it and records the answer (an item
// that the page's log names by then is skipped), queues its progress, and at the end clears
// the run flag and queues the restored buttons, the summary and the reloaded selected page. It
// holds the window only through `window` (built on the event loop) and the flags it shares.
void run(QPointer<App> window, std::shared_ptr<RunFlags> flags, db::PageRecord page,
         std::vector<batch_plan::BatchItem> batch, std::string folder, std::string media_mode);

// "Cancel": asks the run to stop before its next item.
void cancel(App& app);

}  // namespace schedule_run
}  // namespace larkspire
