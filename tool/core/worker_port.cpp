/*
 * Runs each slot's work on a thread of its own and brings calls back to the window's thread
 * through a mailbox for one call. Send puts a pointer into mail_ and blocks; ServeMail, posted to
 * the window or called from Join, runs the call and empties the box. One mutex guards the box,
 * serving_ and the ended flags.
 */
#include "tool/core/worker_port.h"

#include <utility>

namespace carvisk::tool {

ThreadWorkerPort::ThreadWorkerPort(Poster post) : post_(std::move(post)) {}

ThreadWorkerPort::~ThreadWorkerPort() {
    for (Worker& worker : workers_) {
        if (worker.thread.joinable()) worker.thread.join();
    }
}

void ThreadWorkerPort::Start(WorkerSlot slot, std::function<void()> work, std::function<void()> done) {
    // The slot's old thread must be joined first: assigning to a std::thread that is still
    // joinable terminates the program.
    Join(slot);
    Worker& worker = workers_[static_cast<std::size_t>(slot)];
    {
        std::lock_guard lock(mutex_);
        worker.ended = false;
    }
    worker.thread = std::thread([this, &worker, work = std::move(work), done = std::move(done)]() mutable {
        try {
            work();
        } catch (...) {
            // Work that throws has still ended: the window hears of it as of any other end, and the
            // program goes on.
        }
        {
            std::lock_guard lock(mutex_);
            worker.ended = true;
            changed_.notify_all();
        }
        post_(std::move(done));
    });
}

void ThreadWorkerPort::Send(const std::function<void()>& call) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return mail_ == nullptr; });
    mail_ = &call;
    changed_.notify_all();
    lock.unlock();
    post_([this] { ServeMail(); });
    lock.lock();
    // Compares with this call instead of null, because another worker may fill the box before this
    // one wakes.
    changed_.wait(lock, [this, &call] { return mail_ != &call; });
}

void ThreadWorkerPort::ServeMail() {
    std::unique_lock lock(mutex_);
    // A posted ServeMail can arrive after Join has already served the call, and then finds nothing
    // to do.
    if (mail_ == nullptr || serving_) return;
    const std::function<void()>* call = mail_;
    // The call runs unlocked, and this flag keeps a nested ServeMail from running it twice.
    serving_ = true;
    lock.unlock();
    try {
        (*call)();
    } catch (...) {
        // The sender is released whatever the call did.
    }
    lock.lock();
    serving_ = false;
    mail_ = nullptr;
    changed_.notify_all();
}

void ThreadWorkerPort::Join(WorkerSlot slot) {
    Worker& worker = workers_[static_cast<std::size_t>(slot)];
    std::unique_lock lock(mutex_);
    for (;;) {
        // Waiting for the end alone would deadlock with a worker blocked in Send, so its mail is
        // served here.
        changed_.wait(lock, [this, &worker] { return worker.ended || (mail_ != nullptr && !serving_); });
        if (worker.ended) break;
        lock.unlock();
        ServeMail();
        lock.lock();
    }
    lock.unlock();
    // The ended flag is set before `done` is posted; joining the thread waits for that post too.
    if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace carvisk::tool
