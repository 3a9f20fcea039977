#pragma once
// The plan pass's worker threads and the rule they keep: a task's exception
// is caught on the thread that ran it and handed to the thread that waits.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace seg2sgy {

// Threads kept for the whole pass: each call of run shares its tasks among
// them and the calling thread, and returns once every task is done. Where
// the system starts fewer threads than asked, those there are do the work.
class PlanWorkers {
public:
    // count threads in all, the calling thread one of them.
    explicit PlanWorkers(unsigned count);
    ~PlanWorkers();
    PlanWorkers(const PlanWorkers&) = delete;
    PlanWorkers& operator=(const PlanWorkers&) = delete;

    // Threads besides the calling one.
    std::size_t helpers() const { return threads.size(); }

    // task(i) for every i below count. A task that throws ends only itself;
    // once all are done, the exception of the lowest such i is thrown here.
    void run(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void work();
    void runTasks();

    std::mutex lock;
    std::condition_variable changed;
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t taskCount = 0;
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures;  // by task; each written by the thread that ran it
    std::uint64_t batch = 0;  // the number of the call handed out
    std::size_t running = 0;  // workers not done with it
    bool quit = false;
    std::vector<std::thread> threads;  // last: joined before the rest goes
};

// The one line a failure gives, after "seg2sgy: "; never throws, so that a
// thread's last catch cannot fail in turn.
std::string failureText(const std::exception_ptr& failure) noexcept;

}  // namespace seg2sgy
