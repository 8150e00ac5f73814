/*
 * Checks that work done on a background thread reaches its owner exactly once, on the main thread
 * and from inside a frame. Starting a job creates a worker object in the scene; each frame looks
 * whether the job has stopped, and if so delivers the result and removes the object. The tests use
 * either real board generation or a job held at a gate, which lets them decide when the thread
 * ends. Shutting the engine down abandons jobs that are still running, and their callbacks are not
 * called.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/base/log.h"
#include "platform/engine/scene.h"
#include "puzzle/board_creator.h"
#include "toolkit/worker_behaviour.h"
#include "support/engine_fixture.h"

namespace Tessary {
namespace {

using Glyphfall::BoardCreator;
using Glyphfall::BoardData;

// A job that runs until the test opens its gate or the owner abandons it.
struct GateWorker : Worker {
    // Guards open, which the test's thread writes while the job's thread waits on it.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Has no lock, so it must be set before the job is started.
    bool throwInstead = false;
    std::atomic<int>* destroyed = nullptr;

    ~GateWorker() override {
        // The thread has to be joined here and not in the base class: DoWork uses the mutex and
        // the condition variable, and both are destroyed before the base destructor runs.
        AbandonAndJoin();
        if (destroyed) ++*destroyed;
    }
    void Begin() override {}
    void DoWork() override {
        std::unique_lock lock(mutex);
        // Abandon() sets a flag and notifies nobody, as for real jobs: look at it often.
        while (!open && !Abandoned()) changed.wait_for(lock, std::chrono::milliseconds(1));
        // Thrown before Stop(), so the job never reports its own end and the base class has to do
        // it.
        if (throwInstead) throw std::runtime_error("broken job");
        Stop();
    }
    void Open() {
        {
            // The flag is set under the lock so that the change cannot fall between the job's
            // check and its wait, where the notification would be lost. The lock is released
            // before notifying, so the woken thread can take it at once.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

class WorkerTest : public Testing::EngineTest {
protected:
    Log::Capture capture;

    // Frames go by in real time here: the worker threads need it to finish.
    static bool StepUntil(const std::function<bool()>& done) { return Testing::StepUntilRealtime(done, 20); }
};

TEST_F(WorkerTest, BoardArrivesOnceOnTheMainThreadAndTheWorkerObjectGoes) {
    int calls = 0;
    std::thread::id caller;
    std::optional<BoardData> result;
    BoardCreator::CreateBoardAsync({u"کتاب", u"دفتر", u"مداد"}, 5, 4, 17, [&](std::optional<BoardData> board) {
        ++calls;
        caller = std::this_thread::get_id();
        result = std::move(board);
    });
    EXPECT_NE(Scene::Current().Find("worker"), nullptr);
    // The caller can finish its own setup after starting the job, because even a very quick board
    // has to wait for a frame.
    EXPECT_EQ(calls, 0) << "the result never arrives inside the call";
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    // Goes on for some frames after the delivery, to catch a second call.
    Engine::StepFrames(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
    ASSERT_TRUE(result.has_value());
    // The same words, size and last number give the same board, so the asynchronous result can be
    // compared with a direct call.
    EXPECT_EQ(*result, *BoardCreator::Create({u"کتاب", u"دفتر", u"مداد"}, 5, 4, 17));
    EXPECT_EQ(Scene::Current().Find("worker"), nullptr);
}

TEST_F(WorkerTest, FailedGenerationStillCallsBackOnceWithNone) {
    int calls = 0;
    bool gotBoard = true;
    // A word of 1001 letters cannot be placed. The callback must still come, with an empty
    // optional, or the owner would wait for ever.
    BoardCreator::CreateBoardAsync({std::u16string(1001, u'ب')}, 1, 1, [&](std::optional<BoardData> board) {
        ++calls;
        gotBoard = board.has_value();
    });
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    Engine::StepFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gotBoard);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "[BoardCreator] Failed creating a board with teh given input"));
}

TEST_F(WorkerTest, ResultWaitsForTheFrameAfterTheWorkerStops) {
    auto owned = std::make_unique<GateWorker>();
    // The object stays at the same address when the unique_ptr is moved, so this reference is good
    // for as long as the worker lives.
    auto& gate = *owned;
    std::atomic<bool> stoppedSignal{false};
    // Signals the end of the job without a frame being stepped, so the test can look at the moment
    // between stopping and delivery.
    gate.OnStopped = [&] { stoppedSignal = true; };
    int calls = 0;
    Worker* delivered = nullptr;
    WorkerBehaviour::StartWorker(std::move(owned), [&](Worker& w) {
        ++calls;
        delivered = &w;
        EXPECT_TRUE(w.Stopped());
    });
    Engine::StepFrames(10);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(gate.Stopped());

    gate.Open();
    while (!stoppedSignal) std::this_thread::yield();
    EXPECT_EQ(calls, 0) << "nothing happens off the frame loop";
    Engine::Step(Engine::kHeadlessStep);
    EXPECT_EQ(calls, 1);
    // Compares the addresses only and does not touch the worker, which may be gone once its result
    // is delivered.
    EXPECT_EQ(delivered, &gate);
    Engine::StepFrames(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(WorkerTest, ThrowingJobStillStopsAndDelivers) {
    auto owned = std::make_unique<GateWorker>();
    owned->throwInstead = true;
    // The gate is opened before the start, so the job goes straight through to its exception.
    owned->Open();
    int calls = 0;
    WorkerBehaviour::StartWorker(std::move(owned), [&](Worker& w) {
        ++calls;
        EXPECT_TRUE(w.Stopped());
    });
    ASSERT_TRUE(StepUntil([&] { return calls > 0; }));
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "broken job"));
}

TEST_F(WorkerTest, TeardownAbandonsRunningWorkersWithoutCallingBack) {
    std::atomic<int> destroyed{0};
    int calls = 0;
    for (int i = 0; i < 3; ++i) {
        auto owned = std::make_unique<GateWorker>();
        owned->destroyed = &destroyed;
        WorkerBehaviour::StartWorker(std::move(owned), [&](Worker&) { ++calls; });
    }
    Engine::StepFrames(2);
    Engine::Shutdown();  // the gates never open: only abandoning ends them
    // The count is already complete when Shutdown returns, so it waits for the threads and leaves
    // none running behind it.
    EXPECT_EQ(destroyed.load(), 3);
    Engine::StepFrames(2);
    EXPECT_EQ(calls, 0);
}

TEST_F(WorkerTest, BoardForAnOwnerThatIsGoneIsDropped) {
    auto owner = std::make_shared<char>(0);
    int calls = 0;
    BoardCreator::CreateBoardAsync({u"قلم", u"باب"}, 4, 3, 2, [&](std::optional<BoardData>) { ++calls; }, owner);
    // Drops the last reference held by the test. The pending job must not keep the owner alive, or
    // the board would still be delivered.
    owner.reset();
    // No callback will come to wait for, so the removal of the worker object marks the end.
    StepUntil([&] { return Scene::Current().Find("worker") == nullptr; });
    EXPECT_EQ(Scene::Current().Find("worker"), nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Info, "dropping the board"));
}

// Each slot adds 1 for a board and 100 for a failure, so a final value of 1 means exactly one
// delivery with a board: two boards would give 2.
TEST_F(WorkerTest, SeveralGenerationsEachDeliverOnce) {
    std::vector<int> calls(6, 0);
    for (int i = 0; i < 6; ++i)
        BoardCreator::CreateBoardAsync({u"مدرسة", u"شجرة", u"قمر"}, 5, 5, i + 1,
                                       [&calls, i](std::optional<BoardData> board) { calls[i] += board ? 1 : 100; });
    ASSERT_TRUE(StepUntil([&] { return std::all_of(calls.begin(), calls.end(), [](int c) { return c > 0; }); }));
    Engine::StepFrames(3);
    EXPECT_EQ(calls, std::vector<int>(6, 1));
}

// Runs without the engine, since starting and stopping are the worker's own affair. The second
// start must be turned down with a warning and must not launch another thread.
TEST(WorkerFlagsTest, StartTwiceIsRefused) {
    Log::Capture capture;
    GateWorker gate;
    gate.Open();
    gate.StartWorker();
    gate.StartWorker();
    EXPECT_TRUE(capture.Contains(LogLevel::Warning, "already started"));
    while (!gate.Stopped()) std::this_thread::yield();
    // A job that ended by itself also reads as stopping, not only one that was told to stop.
    EXPECT_TRUE(gate.Stopping());
}

}  // namespace
}  // namespace Tessary
