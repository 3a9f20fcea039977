// The plan pass's worker pool: a task's exception is caught on the thread
// that ran it and thrown again on the thread that waits, once every other
// task is done; the pool goes on working after it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "seg2sgy/plan_workers.h"

namespace {

using seg2sgy::PlanWorkers;

// Which tasks ran, each counted once.
struct Ran {
    explicit Ran(std::size_t count) : tasks(count) {}
    std::vector<std::atomic<int>> tasks;
    int total() const {
        int sum = 0;
        for (const auto& task : tasks) sum += task.load();
        return sum;
    }
};

// A failed allocation on a worker thread (never the caller's) reaches the
// caller; meanwhile every other task still runs, and the pool serves the
// next call.
TEST(PlanWorkers, AnExceptionOnAWorkerIsThrownOnTheWaitingThread) {
    PlanWorkers pool(4);
    ASSERT_GE(pool.helpers(), 1u) << "the system started no worker thread";
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable thrown;
    bool workerThrew = false;
    Ran ran(40);
    // The caller holds its first task until a worker has thrown, so that
    // the throw is a worker's.
    const auto task = [&](std::size_t i) {
        if (std::this_thread::get_id() == caller) {
            std::unique_lock held(lock);
            thrown.wait(held, [&] { return workerThrew; });
        } else {
            const std::lock_guard held(lock);
            if (!workerThrew) {
                workerThrew = true;
                thrown.notify_all();
                throw std::bad_alloc();
            }
        }
        ++ran.tasks[i];
    };
    EXPECT_THROW(pool.run(ran.tasks.size(), task), std::bad_alloc);
    EXPECT_EQ(ran.total(), 39);

    Ran again(40);
    pool.run(again.tasks.size(), [&](std::size_t i) { ++again.tasks[i]; });
    EXPECT_EQ(again.total(), 40);
}

// Of several failures the first task's is told, as a reading in file order
// would have met it first; with no worker threads the caller does it all.
TEST(PlanWorkers, TheFailureOfTheFirstFailingTaskIsTheOneThrown) {
    for (const unsigned threads : {1u, 3u}) {
        PlanWorkers pool(threads);
        Ran ran(30);
        try {
            pool.run(ran.tasks.size(), [&](std::size_t i) {
                ++ran.tasks[i];
                if (i == 7) throw std::runtime_error("task 7");
                if (i == 20) throw std::bad_alloc();
                if (i == 25) throw 25;
            });
            ADD_FAILURE() << "nothing thrown with " << threads << " threads";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "task 7");
        }
        EXPECT_EQ(ran.total(), 30) << threads << " threads";
    }
}

TEST(PlanWorkers, AFailureIsToldInOneLine) {
    EXPECT_EQ(seg2sgy::failureText(std::make_exception_ptr(std::bad_alloc())), "out of memory");
    EXPECT_EQ(seg2sgy::failureText(std::make_exception_ptr(std::length_error("vector too long"))),
              "cannot go on: vector too long");
    EXPECT_EQ(seg2sgy::failureText(std::make_exception_ptr(42)), "cannot go on: an unknown failure");
}

}  // namespace
