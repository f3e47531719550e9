#include "ui/worker.h"

#include <atomic>
#include <thread>

namespace larkspire::worker {
namespace {

std::atomic<int> workers{0};

}  // namespace

void start(std::function<void()> body) {
    ++workers;
    std::thread([body = std::move(body)]() mutable {
        run_guarded(body);
        body = nullptr;  // what it holds goes before the worker counts as ended
        --workers;
    }).detach();
}

int running() { return workers.load(); }

}  // namespace larkspire::worker
