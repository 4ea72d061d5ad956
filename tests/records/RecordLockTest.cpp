/*
 * Tests RecordLock, a lock named by a file path, against a forked child process and against
 * threads of one process. Further tests cover a lock made already taken that opens only at its
 * first Release, and a path whose directory is missing, which still excludes within the process.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "records/RecordLock.h"
#include "tests/records/TestFiles.h"

namespace {

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int InChildProcess(Body body) {
    pid_t child = ::fork();
    // _exit hands back the body's result without running the parent's test-framework teardown or
    // atexit handlers in the child.
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which fails both expected values below.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordLock, CreatedTakenOpensAtTheFirstRelease) {
    TempDir dir;
    RecordLock lock(dir / "records.lock", /*createdTaken=*/true);
    // Taken from construction, so even the owning object's TryAcquire fails until Release.
    EXPECT_FALSE(lock.TryAcquire());
    lock.Release();  // the end of start-up
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_FALSE(lock.TryAcquire());
    lock.Release();
}

TEST(RecordLock, ExcludesAnotherProcess) {
    TempDir dir;
    const std::string path = dir / "records.lock";
    RecordLock lock(path);
    lock.Acquire();
    // The child's attempt fails while the parent holds the lock, and the second child at 243
    // succeeds once it is released.
    EXPECT_EQ(InChildProcess([&] {
                  RecordLock other(path);
                  return other.TryAcquire() ? 1 : 0;
              }),
              0);
    lock.Release();
    EXPECT_EQ(InChildProcess([&] {
                  RecordLock other(path);
                  return other.TryAcquire() ? 1 : 0;
              }),
              1);
}

TEST(RecordLock, ThreadsTakeTurns) {
    TempDir dir;
    RecordLock lock(dir / "records.lock");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int counter = 0;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                RecordLock::Guard guard(lock);
                // fetch_add returns the count from before this thread entered, so any nonzero
                // value means another thread was inside the guard at the same moment.
                if (inside.fetch_add(1) != 0) overlapped = true;
                ++counter;
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overlapped);
    // 4 threads times 200 rounds is 800. counter is a plain int, so an increment lost to overlap
    // would also show up here.
    EXPECT_EQ(counter, 800);
}

// Without rights to make the lock file the lock still holds within the process.
TEST(RecordLock, UnusableLockFileFallsBackToTheProcess) {
    TempDir dir;
    RecordLock lock(dir / "no/such/dir/records.lock");
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_FALSE(lock.TryAcquire());
    lock.Release();
    lock.Acquire();
    lock.Release();
}

}  // namespace
