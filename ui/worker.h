// Workers and the way back: a worker is a detached thread (it never keeps the process alive)
// whose body runs under the callback guard. It touches no widget: what it has for the window
// goes back to the event loop as a callable, which runs there with its context object, or not
// at all once that object is gone.
//
// Lifetime rule: a worker may outlive every widget, the window included. Its body holds only
// a QPointer to the window it reports to (App, or the connect dialog for its polling), built on
// the event loop's thread before worker::start; its run
// flags as a shared RunFlags, which the window holds too; objects that live for the process
// (a ContentSource); and everything else by value. It never holds a reference to a widget.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <atomic>
#include <functional>
#include <utility>

#include "ui/guard.h"

namespace larkspire {

// A run's flags: only the event loop writes `cancel` (set by Cancel, cleared when a run starts
// or, for a cancelled scheduling run, once its end is handed back); the event loop sets
// `running` and the worker clears it at the end.
struct RunFlags {
    std::atomic<bool> running{false}, cancel{false};
};

}  // namespace larkspire

namespace larkspire::worker {

// Runs `body` on a new detached thread under run_guarded.
void start(std::function<void()> body);

// Workers started by start() that have not ended yet (process-wide).
int running();

// Queues `fn` on the event loop; callable from any thread. There it runs under run_guarded
// with the context, unless the context is gone by then: then it is dropped. Callables run in
// the order in which they were queued. The application object carries them, so the context
// may go while the call waits.
template <class Context, class Fn>
void hand_back(QPointer<Context> context, Fn fn) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [context = std::move(context), fn = std::move(fn)]() mutable {
            if (Context* target = context.data()) run_guarded([&] { fn(*target); });
        },
        Qt::QueuedConnection);
}

}  // namespace larkspire::worker
