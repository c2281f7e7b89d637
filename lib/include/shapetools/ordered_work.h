// Runs numbered jobs on worker threads ahead of the one thread that takes their
// results, and hands the results over in the jobs' order.
//
// A job depends only on its number and on data it does not change, so any thread
// may run it, in any order; everything that depends on order (a canvas shared
// between jobs, messages, files written one after the other) stays with the thread
// that calls next(). So a run's output is the same whatever the number of threads.
//
// The calling thread works too: when the result it asks for is not ready, it runs
// the one it asks for when no thread has started on it, rather than wait. With
// few workers (fewer than kHelpedWorkers) it also runs the next job no thread has
// started on, so that with two threads the work is shared by both; with more its
// promptness with the results in order counts for more than its share of the
// work (a long job of its own would hold up every result behind it).
#pragma once

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace shape {

template <class Result>
class OrderedWork {
public:
    // Below this many workers, the calling thread takes on jobs ahead of the one
    // it waits for.
    static constexpr std::size_t kHelpedWorkers = 4;

    // job(i, slot) computes result i; slot, from 0 to threads - 1, tells which
    // thread runs it, so that a job may use scratch space of its thread's own.
    using Job = std::function<Result(std::size_t i, int slot)>;
    // claim(i) is called when a thread takes on job i, in the jobs' order and one
    // at a time, before job(i, slot) runs: where a job's share of the work is
    // decided as the work goes (what jobs before it took).
    using Claim = std::function<void(std::size_t i)>;
    // Called first on every worker thread, before it takes on a job: where the
    // caller sets what a thread of its own must (which signals it leaves to the
    // main thread, say). May be null.
    using WorkerStart = void (*)();

    // Runs jobs 0 to count - 1 on threads threads, the caller's among them, with
    // at most window results (at least 1) computed or being computed at a time,
    // counting from the one asked for next: the bound on the memory results hold.
    OrderedWork(std::size_t count, Job job, int threads, std::size_t window, Claim claim = {},
                WorkerStart worker_start = nullptr)
        : job_(std::move(job)),
          claim_(std::move(claim)),
          worker_start_(worker_start),
          window_(std::max<std::size_t>(window, 1)),
          count_(count),
          done_(std::max<std::size_t>(std::min(window_, count), 1)),
          failures_(done_.size()),
          workers_(worker_count(threads, count)) {
        // This thread starts every worker itself. Workers that started others
        // (two each, in a tree) got going sooner, but the threads they started
        // were seen to share a processor with them while others stayed idle, for
        // most of a short run: 40 large icons to PNG took 67 ms that way against
        // 59 ms so.
        for (std::size_t w = 0; w < workers_.size(); ++w) start_worker(w);
    }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    ~OrderedWork() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        room_.notify_all();
        for (std::thread& t : workers_)
            if (t.joinable()) t.join();
    }

    // The next job's result; call it once for each job.
    Result next() {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::size_t i = taken_;
        while (!place(i) && !failure_place(i)) {
            if (claimed_ < count_ && claimed_ < taken_ + window_ &&
                (claimed_ == i || workers_.size() < kHelpedWorkers)) {
                // Run the next job no thread has started on (the one wanted, when
                // nobody has started on it).
                const std::size_t j = claimed_++;
                if (claim_) claim_(j);
                lock.unlock();
                if (j == i) {
                    // The one asked for: what it throws goes to the caller now.
                    Result r = [&] {
                        try {
                            return job_(j, 0);
                        } catch (...) {
                            lock.lock();
                            ++taken_;
                            lock.unlock();
                            throw;
                        }
                    }();
                    lock.lock();
                    ++taken_;
                    return r;
                }
                // A job ahead: what it throws waits for its turn, as a worker's does.
                std::optional<Result> r;
                std::exception_ptr failure;
                try {
                    r.emplace(job_(j, 0));
                } catch (...) {
                    failure = std::current_exception();
                }
                lock.lock();
                if (failure)
                    failure_place(j) = failure;
                else
                    place(j).emplace(std::move(*r));
                continue;
            }
            waiting_ = true;
            loaded_.wait(lock);
        }
        waiting_ = false;
        if (failure_place(i)) {
            const std::exception_ptr failure = failure_place(i);
            failure_place(i) = nullptr;
            ++taken_;
            lock.unlock();
            std::rethrow_exception(failure);
        }
        Result r = std::move(*place(i));
        place(i).reset();
        ++taken_;
        // Workers waiting for room start again once half the room ahead is free,
        // not for every result taken. This thread wakes one; each worker woken
        // wakes the next while there is room (waking many at once would cost this
        // thread, which the others wait for, a system call's worth per worker).
        const bool wake = idle_ > 0 && claimed_ - taken_ <= window_ / 2;
        lock.unlock();
        if (wake) room_.notify_one();
        return r;
    }

private:
    // Threads beside the caller's. A build without threads (SHAPETOOLS_NO_THREADS,
    // as for a browser page without cross-origin isolation) has none: the caller
    // runs every job as it asks for its result.
    static std::size_t worker_count(int threads, std::size_t count) {
#ifdef SHAPETOOLS_NO_THREADS
        (void)threads;
        (void)count;
        return 0;
#else
        return std::min(static_cast<std::size_t>(std::max(threads, 1) - 1), count);
#endif
    }

    // Starts worker w (it runs jobs as slot w + 1). A thread the system refuses
    // is done without: the calling thread does the work the workers do not.
    void start_worker(std::size_t w) {
        try {
            workers_[w] = std::thread([this, w] { work(w); });
        } catch (const std::system_error&) {
        }
    }

    void work(std::size_t w) {
        if (worker_start_ != nullptr) worker_start_();
        const int slot = static_cast<int>(w) + 1;
        for (;;) {
            std::size_t i;
            bool wake_next = false;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                while (!stopping_ && !(claimed_ < count_ && claimed_ < taken_ + window_)) {
                    ++idle_;
                    room_.wait(lock);
                    --idle_;
                }
                if (stopping_) return;
                i = claimed_++;
                if (claim_) claim_(i);
                wake_next = idle_ > 0 && claimed_ < count_ && claimed_ < taken_ + window_;
            }
            if (wake_next) room_.notify_one();
            // A job that throws (out of memory, say) hands its exception to the
            // thread that asks for its result, which throws it there.
            std::optional<Result> r;
            std::exception_ptr failure;
            try {
                r.emplace(job_(i, slot));
            } catch (...) {
                failure = std::current_exception();
            }
            bool wake = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (failure)
                    failure_place(i) = failure;
                else
                    place(i).emplace(std::move(*r));
                wake = waiting_ && i == taken_;
            }
            if (wake) loaded_.notify_one();
        }
    }

    // The place of result i until it is taken: the results computed or being
    // computed lie within window_ of the next one taken, so a ring of that many
    // places holds them, however many jobs there are.
    std::optional<Result>& place(std::size_t i) { return done_[i % done_.size()]; }
    std::exception_ptr& failure_place(std::size_t i) { return failures_[i % failures_.size()]; }

    Job job_;
    Claim claim_;
    WorkerStart worker_start_;
    std::size_t window_;
    std::mutex mutex_;
    std::condition_variable loaded_;  // a result is ready
    std::condition_variable room_;    // a result was taken: a worker may start another
    std::size_t count_;
    std::vector<std::optional<Result>> done_;  // by number modulo its size, until taken
    std::vector<std::exception_ptr> failures_;  // what a worker's job threw, the same way
    std::size_t claimed_ = 0;  // jobs a thread has started on so far, from the first
    std::size_t taken_ = 0;    // results next() has given
    bool waiting_ = false;     // next() waits for a result
    int idle_ = 0;             // workers waiting for room
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace shape
