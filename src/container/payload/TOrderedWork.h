#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// The threads to use for work that splits into independent pieces: one per
// core the system reports, at least one.
inline std::size_t DefaultWorkerCount() {
    return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

// A fixed set of worker threads that run tasks and hand their results back
// in the order the tasks were submitted, so the submitting thread sees them
// (and their failures) exactly as if it had run them itself one by one.
// Only the submitting thread calls Submit and TakeNext; it keeps memory
// bounded by taking results before submitting more (Pending counts the
// results not yet taken). A task receives the index of the worker running
// it, so per-worker state can be kept outside. Destruction discards tasks
// not yet started and waits for the running ones: declare what tasks use
// before the pool.
template <typename TResult> class TOrderedWork {
public:
    explicit TOrderedWork(std::size_t AWorkers) {
        try {
            for (std::size_t Worker = 0; Worker < AWorkers; ++Worker)
                FThreads.emplace_back([this, Worker] { Serve(Worker); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~TOrderedWork() { Stop(); }

    TOrderedWork(const TOrderedWork&) = delete;
    TOrderedWork& operator=(const TOrderedWork&) = delete;

    template <typename TTask> void Submit(TTask&& ATask) {
        TPackagedTask Task(std::forward<TTask>(ATask));
        FResults.push_back(Task.get_future());
        {
            std::lock_guard Lock(FMutex);
            FTasks.push_back(std::move(Task));
        }
        FWake.notify_one();
    }

    std::size_t Pending() const { return FResults.size(); }

    // Waits for the oldest result; raises what its task raised.
    TResult TakeNext() {
        std::future<TResult> Result = std::move(FResults.front());
        FResults.pop_front();
        return Result.get();
    }

private:
    using TPackagedTask = std::packaged_task<TResult(std::size_t)>;

    void Serve(std::size_t AWorker) {
        for (;;) {
            TPackagedTask Task;
            {
                std::unique_lock Lock(FMutex);
                FWake.wait(Lock, [this] { return FStopping || !FTasks.empty(); });
                if (FStopping)
                    return;
                Task = std::move(FTasks.front());
                FTasks.pop_front();
            }
            Task(AWorker);
        }
    }

    void Stop() {
        {
            std::lock_guard Lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        for (std::thread& Thread : FThreads)
            Thread.join();
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TPackagedTask> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
    std::deque<std::future<TResult>> FResults; // the submitting thread's own
};
