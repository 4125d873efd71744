/*
 * Runs the work on a second thread while the caller alternates between a timed wait for its end
 * and asking whether to stop; the flag is only a request, so the caller still joins the thread
 * before returning.
 */
#include "python/src/interruptible_run.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace fft::python {

bool RunInterruptibly(const std::function<void(const std::atomic<bool>& stop)>& work,
                      const std::function<bool()>& shouldStop,
                      std::chrono::milliseconds interval) {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable over;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work(stop);
            } catch (...) {
                // An exception leaving the thread's function would end the process, so it is kept
                // for the caller to rethrow after the join.
                failure = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            done = true;
            over.notify_one();
        });
    } catch (const std::system_error&) {
        work(stop);
        return false;
    }
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!over.wait_for(lock, interval, [&] { return done; })) {
            // Once stopped, the loop only waits for done.
            if (stopped) continue;
            // Asked without the lock: shouldStop may take a while (the GIL).
            lock.unlock();
            stopped = shouldStop();
            if (stopped) stop.store(true);
            lock.lock();
        }
    }
    worker.join();
    if (failure && !stopped) std::rethrow_exception(failure);
    return stopped;
}

}  // namespace fft::python
