// The real worker port: work on its own thread, its calls served on the waiting thread, its end
// delivered through the window's queue, whatever the work throws.
#include "tool/core/worker_port.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace carvisk::tool {
namespace {

// The window's queue: calls posted from any thread, run when the test says.
class Queue {
public:
    ThreadWorkerPort::Poster Poster() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    void RunAll() {
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

TEST(ThreadWorkerPort, JoinServesTheCallsTheWorkSendsThenItsEndIsQueued) {
    Queue queue;
    ThreadWorkerPort port(queue.Poster());
    const std::thread::id window = std::this_thread::get_id();
    std::vector<std::string> seen;  // touched on the window's thread only
    port.Start(
        WorkerSlot::Detection,
        [&] {
            for (const char* drive : {"E:", "F:"}) {
                port.Send([&, drive] {
                    EXPECT_EQ(std::this_thread::get_id(), window);
                    seen.emplace_back(drive);
                });
            }
        },
        [&] { seen.emplace_back("done"); });
    // Without the queue ever running: the waiting thread answers the sends itself.
    port.Join(WorkerSlot::Detection);
    EXPECT_EQ(seen, (std::vector<std::string>{"E:", "F:"}));
    queue.RunAll();  // the posted serves find nothing left; the end comes last
    EXPECT_EQ(seen, (std::vector<std::string>{"E:", "F:", "done"}));
}

TEST(ThreadWorkerPort, WorkThatThrowsStillEnds) {
    Queue queue;
    ThreadWorkerPort port(queue.Poster());
    bool done = false;
    port.Start(
        WorkerSlot::Detection, [] { throw std::runtime_error("no drive list"); }, [&] { done = true; });
    port.Join(WorkerSlot::Detection);
    queue.RunAll();
    EXPECT_TRUE(done);
    // The slot runs again afterwards.
    int runs = 0;
    port.Start(
        WorkerSlot::Detection, [&] { ++runs; }, [] {});
    port.Join(WorkerSlot::Detection);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace carvisk::tool
