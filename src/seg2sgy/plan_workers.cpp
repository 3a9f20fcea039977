#include "seg2sgy/plan_workers.h"

#include <new>
#include <system_error>

namespace seg2sgy {

PlanWorkers::PlanWorkers(unsigned count) {
    for (unsigned w = 1; w < count; ++w) {
        try {
            threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

PlanWorkers::~PlanWorkers() {
    {
        const std::lock_guard held(lock);
        quit = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void PlanWorkers::runTasks() {
    for (std::size_t i = next++; i < taskCount; i = next++) {
        try {
            (*task)(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    }
}

void PlanWorkers::work() {
    std::uint64_t seen = 0;
    std::unique_lock held(lock);
    for (;;) {
        changed.wait(held, [&] { return quit || batch != seen; });
        if (quit) return;
        seen = batch;
        held.unlock();
        runTasks();
        held.lock();
        if (--running == 0) changed.notify_all();
    }
}

void PlanWorkers::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    {
        const std::lock_guard held(lock);
        failures.assign(count, nullptr);
        task = &work;
        taskCount = count;
        next = 0;
        running = threads.size();
        ++batch;
    }
    changed.notify_all();
    runTasks();
    std::unique_lock held(lock);
    changed.wait(held, [&] { return running == 0; });
    task = nullptr;
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

std::string failureText(const std::exception_ptr& failure) noexcept {
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            return "out of memory";
        } catch (const std::exception& other) {
            return std::string("cannot go on: ") + other.what();
        } catch (...) {
            return "cannot go on: an unknown failure";
        }
    } catch (...) {
        // The text itself found no memory; this one is held within the
        // string and needs none.
        return "out of memory";
    }
}

}  // namespace seg2sgy
