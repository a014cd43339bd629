// The worker pool behind the parallel payload pipeline: results and
// failures come back in submission order, whatever order tasks finish in.

#include "container/payload/TOrderedWork.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Earlier tasks sleep longer, so they finish after later ones.
int SlowerWhenEarlier(int AIndex) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 - 2 * AIndex));
    return AIndex * AIndex;
}

TEST(OrderedWork, HandsResultsBackInSubmissionOrder) {
    TOrderedWork<int> Work(4);
    for (int Index = 0; Index < 8; ++Index)
        Work.Submit([Index](std::size_t) { return SlowerWhenEarlier(Index); });
    EXPECT_EQ(Work.Pending(), 8u);
    for (int Index = 0; Index < 8; ++Index)
        EXPECT_EQ(Work.TakeNext(), Index * Index);
    EXPECT_EQ(Work.Pending(), 0u);
}

TEST(OrderedWork, RaisesAFailureWhenItsTurnComes) {
    TOrderedWork<int> Work(3);
    for (int Index = 0; Index < 6; ++Index)
        Work.Submit([Index](std::size_t) {
            if (Index == 4 || Index == 2)
                throw EVarnelError("task " + std::to_string(Index) + " failed");
            return SlowerWhenEarlier(Index);
        });
    EXPECT_EQ(Work.TakeNext(), 0);
    EXPECT_EQ(Work.TakeNext(), 1);
    // The earlier failure, not the later one.
    ASSERT_THAT([&] { Work.TakeNext(); }, ThrowsMessage<EVarnelError>("task 2 failed"));
    EXPECT_EQ(Work.TakeNext(), 9);
}

TEST(OrderedWork, TasksKnowTheirWorkerForPerWorkerState) {
    constexpr std::size_t Workers = 3;
    std::vector<std::atomic<int>> Counts(Workers);
    {
        TOrderedWork<std::size_t> Work(Workers);
        for (int Index = 0; Index < 30; ++Index)
            Work.Submit([&Counts](std::size_t AWorker) {
                ++Counts.at(AWorker);
                return AWorker;
            });
        for (int Index = 0; Index < 30; ++Index)
            EXPECT_LT(Work.TakeNext(), Workers);
    }
    int Total = 0;
    for (const auto& Count : Counts)
        Total += Count;
    EXPECT_EQ(Total, 30);
}

// Leaving early (a failure elsewhere) drops queued tasks and waits for the
// running ones, so nothing they use is freed under them.
TEST(OrderedWork, DestructionDropsQueuedTasksAndWaitsForRunningOnes) {
    std::atomic<int> Finished = 0;
    {
        TOrderedWork<int> Work(1);
        for (int Index = 0; Index < 200; ++Index)
            Work.Submit([&Finished](std::size_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return ++Finished;
            });
        EXPECT_EQ(Work.TakeNext(), 1);
    }
    const int AtDestruction = Finished;
    EXPECT_LT(AtDestruction, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Finished, AtDestruction);
}

} // namespace
