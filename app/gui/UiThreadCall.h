#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/HandOffMarks.h"

namespace gui {

// Runs calls of other threads on the interface thread and waits for them: a blocking
// queued call. On the interface thread the call runs at once. Unlike
// Qt::BlockingQueuedConnection, a waiting thread is let go when the station shuts
// down (Detach), so the interface thread can end the workers without either side
// waiting on the other; a call that had not run by then does not run and yields its
// fallback value.
class UiThreadCall {
public:
    // target: an object that lives on the interface thread.
    explicit UiThreadCall(QObject* target) : target_(target), shared_(std::make_shared<Shared>()) {}
    ~UiThreadCall() { Detach(); }
    UiThreadCall(const UiThreadCall&) = delete;
    UiThreadCall& operator=(const UiThreadCall&) = delete;

    bool OnUiThread() const { return QThread::currentThread() == target_->thread(); }

    // Lets every waiting thread go and turns later calls from other threads into no-ops.
    void Detach() {
        std::lock_guard lock(shared_->mutex);
        shared_->detached = true;
        shared_->done.notify_all();
    }
    bool Detached() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->detached;
    }

    template <typename F, typename R = std::invoke_result_t<F>>
    R Run(F&& function, R fallback = R{}) {
        if (OnUiThread()) return function();
        auto result = std::make_shared<std::optional<R>>();
        auto finished = std::make_shared<bool>(false);
        std::shared_ptr<Shared> shared = shared_;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->detached) return fallback;
        }
        auto call = [shared, result, finished, fn = std::forward<F>(function)]() mutable {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->detached) return;
            }
            R value = fn();
            std::lock_guard lock(shared->mutex);
            *result = std::move(value);
            *finished = true;
            shared->done.notify_all();
        };
        // Qt's event queue is invisible to ThreadSanitizer: the wrapper marks the hand-over.
        QMetaObject::invokeMethod(target_, HandedOverCall(std::move(call)), Qt::QueuedConnection);
        std::unique_lock lock(shared->mutex);
        shared->done.wait(lock, [&] { return *finished || shared->detached; });
        return *finished ? std::move(**result) : fallback;
    }

    template <typename F>
    void RunVoid(F&& function) {
        Run([fn = std::forward<F>(function)]() mutable {
            fn();
            return true;
        });
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool detached = false;
    };
    QObject* target_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace gui
