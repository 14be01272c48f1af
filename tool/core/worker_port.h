// How the window's controller runs work off the window's thread and hears back on it. A window
// implements only "queue this call on my thread" (ThreadWorkerPort does the rest with real threads);
// a test implements the whole port and decides when each piece of work ends.
#pragma once

#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace carvisk::tool {

// The two pieces of work a window runs: one detection and one reading at a time.
enum class WorkerSlot { Detection = 0, Reading = 1 };

class WorkerPort {
public:
    virtual ~WorkerPort() = default;
    // Starts `work` off the window's thread (after the previous work of the slot has ended). When it
    // has returned, `done` runs on the window's thread, queued behind the window's events.
    virtual void Start(WorkerSlot slot, std::function<void()> work, std::function<void()> done) = 0;
    // Called by running work: `call` runs on the window's thread; returns once it has run.
    virtual void Send(const std::function<void()>& call) = 0;
    // On the window's thread: returns once the slot's work has returned, running the calls it sends
    // meanwhile. The slot's `done` still arrives later, as queued.
    virtual void Join(WorkerSlot slot) = 0;
};

// The port over real threads. `post` queues a call on the window's thread (the window's event loop
// runs it); a call it posts after the window is gone may be dropped.
class ThreadWorkerPort : public WorkerPort {
public:
    using Poster = std::function<void(std::function<void()>)>;
    explicit ThreadWorkerPort(Poster post);
    // Joins what still runs; the owner has joined before, serving its calls.
    ~ThreadWorkerPort() override;
    ThreadWorkerPort(const ThreadWorkerPort&) = delete;
    ThreadWorkerPort& operator=(const ThreadWorkerPort&) = delete;

    void Start(WorkerSlot slot, std::function<void()> work, std::function<void()> done) override;
    void Send(const std::function<void()>& call) override;
    void Join(WorkerSlot slot) override;

private:
    struct Worker {
        std::thread thread;
        bool ended = true;
    };
    void ServeMail();

    Poster post_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* mail_ = nullptr;  // the call a worker waits on, if any
    bool serving_ = false;
    std::array<Worker, 2> workers_;
};

}  // namespace carvisk::tool
