#include "writerJob.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include <sched.h>

#include "settings.h"
#include "testSeams.h"

namespace pdfCmd {

bool threadStartsFailForTesting = false;

namespace {

// The writer's thread pays where a second processor can run it; PRESTAL_WRITER_THREAD=0 turns it off.
bool writerThreadByDefault() {
    const char* setting = std::getenv("PRESTAL_WRITER_THREAD");
    if (setting != nullptr && std::strcmp(setting, "0") == 0) return false;
    return std::thread::hardware_concurrency() != 1;
}

bool writerThreadOn = writerThreadByDefault();

// Only a process that may run on two processors at once gains by spinning.
bool spinningPays() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) > 1;
}

const bool spinFirst = spinningPays();

inline void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Polls `done` for up to 200 microseconds before the caller goes to sleep. The threads hand
// over a block every few hundred microseconds, and a thread put to sleep for each costs more
// than that in wake-ups (a virtual machine's processor that went idle is slow to wake).
template <typename Done>
void spinUntil(Done done) {
    if (!spinFirst) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    for (unsigned round = 1; !done(); ++round) {
        pauseBriefly();
        if (round % 64 == 0 && std::chrono::steady_clock::now() > until) return;
    }
}

bool jobsHere = false;

// Runs one job at a time on a second thread (started with the first job). A RunFailure thrown
// by a job is raised by every later start and wait, so that nothing is done after it; stop puts
// the object back to its start.
class BackgroundJob {
public:
    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() { stop(); }

    // Waits for the job in flight (raising a failure), then starts this one.
    void start(std::function<void()> job) {
        spinUntil([&] { return !jobSet_.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return !job_; });
        if (failure_) throw *failure_;
        if (!startThread()) {
            // No second thread to be had (a process limit): the job is done here instead.
            lock.unlock();
            job();
            return;
        }
        job_ = std::move(job);
        jobSet_.store(true, std::memory_order_release);
        work_.notify_one();
    }

    // Starts a read of the input, which goes before any job waiting; waits for the read before
    // (the only one). The read must not throw.
    void startRead(std::function<void()> read) {
        spinUntil([&] { return !readSet_.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex_);
        readIdle_.wait(lock, [&] { return !read_; });
        if (!startThread()) {
            lock.unlock();
            read();
            return;
        }
        read_ = std::move(read);
        readSet_.store(true, std::memory_order_release);
        work_.notify_one();
    }

    // Waits until no read is in flight.
    void waitRead() {
        spinUntil([&] { return !readSet_.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex_);
        readIdle_.wait(lock, [&] { return !read_; });
    }

    // Whether a job is in flight on the thread now.
    bool busy() const { return jobSet_.load(std::memory_order_acquire); }

    // Waits until no job is in flight; raises a failure.
    void wait() {
        spinUntil([&] { return !jobSet_.load(std::memory_order_acquire); });
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [&] { return !job_; });
        if (failure_) throw *failure_;
    }

    // Waits for the job and the read in flight and ends the thread, dropping any failure.
    void stop() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            idle_.wait(lock, [&] { return !job_; });
            readIdle_.wait(lock, [&] { return !read_; });
            quit_ = true;
            quitSet_.store(true, std::memory_order_release);
            work_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
        quit_ = false;
        quitSet_.store(false, std::memory_order_relaxed);
        failure_.reset();
    }

private:
    // The thread, started with the first job or read; false when none can be had. Called locked.
    bool startThread() {
        if (thread_.joinable()) return true;
        try {
            if (threadStartsFailForTesting) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            thread_ = std::thread([this] { run(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!job_ && !read_ && !quit_) {
                lock.unlock();
                spinUntil([&] {
                    return jobSet_.load(std::memory_order_acquire) || readSet_.load(std::memory_order_acquire) ||
                           quitSet_.load(std::memory_order_acquire);
                });
                lock.lock();
            }
            work_.wait(lock, [&] { return job_ || read_ || quit_; });
            if (read_) {
                // A read first: the converting thread waits for its input sooner than for room.
                lock.unlock();
                read_();
                lock.lock();
                read_ = nullptr;
                readSet_.store(false, std::memory_order_release);
                readIdle_.notify_all();
                continue;
            }
            if (!job_) return;
            lock.unlock();
            std::optional<RunFailure> failure;
            try {
                job_();
            } catch (const RunFailure& f) {
                failure = f;
            } catch (const std::bad_alloc&) {
                // Memory that runs out on this thread fails the run as it does on the other.
                failure = RunFailure{ENOMEM, where::writeBytes, true};
            }
            lock.lock();
            if (failure && !failure_) failure_ = failure;
            job_ = nullptr;
            jobSet_.store(false, std::memory_order_release);
            idle_.notify_all();
        }
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::condition_variable readIdle_;
    std::function<void()> job_;
    std::function<void()> read_;
    bool quit_ = false;
    // Whether job_, read_ and quit_ are set, for a spinning thread to look at without the lock.
    std::atomic<bool> jobSet_{false};
    std::atomic<bool> readSet_{false};
    std::atomic<bool> quitSet_{false};
    std::optional<RunFailure> failure_;
};

BackgroundJob blockWriter;

bool jobsOnThread() { return writerThreadOn && !jobsHere; }

}  // namespace

void setWriterThread(bool on) { writerThreadOn = on; }

void resetWriterThread() { writerThreadOn = writerThreadByDefault(); }

void runJobsHere(bool here) { jobsHere = here; }

void runJob(std::function<void()> job) {
    if (jobsOnThread()) {
        blockWriter.start(std::move(job));
    } else {
        job();
    }
}

void waitForJobs() {
    if (jobsOnThread()) blockWriter.wait();
}

void runRead(std::function<void()> read) {
    if (jobsOnThread()) {
        blockWriter.startRead(std::move(read));
    } else {
        read();
    }
}

// Whichever way the read was started: a read on the thread is waited for.
void waitForRead() { blockWriter.waitRead(); }

bool jobRunning() { return jobsOnThread() && blockWriter.busy(); }

void stopJobs() { blockWriter.stop(); }

}  // namespace pdfCmd
