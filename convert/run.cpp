// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace convert {
namespace {

class Progress {
public:
    Progress(bool on, size_t count, FILE* err) : on_(on), count_(count), err_(err) {}

    void draw(size_t done, bool now) {
        if (!on_) return;
        const auto time = std::chrono::steady_clock::now();
        if (!now && shown_ && time - last_ < std::chrono::milliseconds(100)) return;
        last_ = time;
        shown_ = true;
        std::fprintf(err_, "\rquelo-convert: %zu of %zu files\033[K", done, count_);
        std::fflush(err_);
    }
    void clear() {
        if (!on_ || !shown_) return;
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        shown_ = false;
    }

private:
    bool on_;
    size_t count_;
    FILE* err_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

void emit(const Outcome& outcome, RunReport* report, Progress* progress, FILE* out, FILE* err,
          const char* separator) {
    if (outcome.status == Outcome::failed || outcome.status == Outcome::damaged) ++report->failed;
    if (outcome.status == Outcome::converted || outcome.status == Outcome::damaged)
        ++report->converted;
    if (!outcome.out.empty()) {
        if (report->written++ > 0) std::fputs(separator, out);
        std::fwrite(outcome.out.data(), 1, outcome.out.size(), out);
        std::fflush(out);
    }
    if (!outcome.err.empty()) {
        progress->clear();
        std::fwrite(outcome.err.data(), 1, outcome.err.size(), err);
    }
}

}  // namespace

RunReport run_all(size_t count, int jobs, bool progress_on, FILE* out, FILE* err,
                  const std::function<Outcome(size_t)>& work, const char* separator) {
    RunReport report;
    Progress progress(progress_on && count > 1, count, err);
    const size_t threads = std::min(count, size_t(std::max(jobs, 1)));
    if (threads <= 1) {
        progress.draw(0, true);
        for (size_t i = 0; i < count; ++i) {
            emit(work(i), &report, &progress, out, err, separator);
            progress.draw(i + 1, i + 1 == count);
        }
        progress.clear();
        return report;
    }

    std::vector<Outcome> outcomes(count);
    std::vector<char> ready(count, 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<size_t> next{0};
    size_t done = 0;
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            Outcome outcome = work(i);
            std::lock_guard lock(mutex);
            outcomes[i] = std::move(outcome);
            ready[i] = 1;
            ++done;
            changed.notify_one();
        }
    };
    // As many threads as start: short of memory or of processes, fewer,
    // and with none the calling thread does the work before it prints.
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads);
        for (size_t t = 0; t < threads; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (pool.empty()) worker();

    progress.draw(0, true);
    for (size_t printed = 0; printed < count;) {
        std::unique_lock lock(mutex);
        while (!ready[printed]) {
            // A slow file holds up the printing, not the count.
            changed.wait_for(lock, std::chrono::milliseconds(100));
            if (ready[printed]) break;
            const size_t done_now = done;
            lock.unlock();
            progress.draw(done_now, false);
            lock.lock();
        }
        std::vector<Outcome> batch;
        while (printed < count && ready[printed]) batch.push_back(std::move(outcomes[printed++]));
        const size_t done_now = done;
        lock.unlock();
        for (const Outcome& outcome : batch) emit(outcome, &report, &progress, out, err, separator);
        progress.draw(done_now, done_now == count);
    }
    for (std::thread& t : pool) t.join();
    progress.clear();
    return report;
}

}  // namespace convert
