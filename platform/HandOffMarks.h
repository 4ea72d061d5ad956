#pragma once
#include <memory>
#include <utility>

// Marks for ThreadSanitizer where work passes between threads through a library it
// cannot see into (a queue guarded by an uninstrumented futex, such as Qt's event
// queue). Nothing in other builds.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MCDL_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MCDL_THREAD_SANITIZER 1
#endif

#ifdef MCDL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// Everything the sender did before MarkHandOffSent happens before what the receiver
// does after MarkHandOffReceived on the same channel.
inline void MarkHandOffSent([[maybe_unused]] const void* channel) {
#ifdef MCDL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(channel));
#endif
}
inline void MarkHandOffReceived([[maybe_unused]] const void* channel) {
#ifdef MCDL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

// A call handed to another thread: each copy or move marks itself sent once it is
// built, and calling it marks it received first, so the queue that carries it may be
// one ThreadSanitizer cannot see. The call hands itself back when it returns, as the
// sender may be the one that destroys it (a shared count, also invisible).
template <typename F>
class HandedOverCall {
public:
    explicit HandedOverCall(F function) : function_(std::make_shared<F>(std::move(function))) { MarkHandOffSent(this); }
    HandedOverCall(HandedOverCall&& other) noexcept : function_(std::move(other.function_)) { MarkHandOffSent(this); }
    HandedOverCall(const HandedOverCall& other) : function_(other.function_) { MarkHandOffSent(this); }
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    HandedOverCall& operator=(HandedOverCall&&) = delete;
    ~HandedOverCall() { MarkHandOffReceived(this); }

    decltype(auto) operator()() {
        MarkHandOffReceived(this);
        const SentOnReturn handBack{this};
        return (*function_)();
    }

private:
    struct SentOnReturn {
        explicit SentOnReturn(const void* handedBack) : channel(handedBack) {}
        SentOnReturn(const SentOnReturn&) = delete;
        SentOnReturn& operator=(const SentOnReturn&) = delete;
        ~SentOnReturn() { MarkHandOffSent(channel); }
        const void* channel;
    };

    // Held through a pointer, so that moving the call never throws.
    std::shared_ptr<F> function_;
};
