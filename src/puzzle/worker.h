#pragma once
// Background jobs on a thread of their own.
//
//   Worker               base of a job: Begin once, then DoWork until stopped, then SetStopped
//   BoardCreatorWorker   one board generation (BoardCreator::Create) as a job
//   PictureDecodeWorker  downloaded picture bytes to pixels (PictureDecoder, bounded in size):
//                        a large picture takes long enough to stall frames
//
// The thread shares only the flags (under stopLock / progressLock) and the job's result, which
// is written before `stopped` is set and read by the main thread after it reads Stopped().

#include "platform/sprite.h"
#include "puzzle/board_creator.h"

#include <atomic>
#include <memory>
#include <string>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace Tessary {

class Worker {
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    virtual ~Worker();                        // abandons the job and waits for its thread

    virtual void DoWork() = 0;                // one step of the job, on the worker thread
    virtual void Begin() = 0;                 // once, on the worker thread, before DoWork
    virtual void StartWorker();               // starts the thread (once); returns at once
    virtual void SetStopped();                // marks the thread finished, then calls OnStopped

    void Stop();                              // asks the job to stop after the current DoWork
    bool Stopping() const;
    bool Stopped() const;
    float Progress() const;
    void SetProgress(float value);

    // The owner no longer wants the result: stop, and let long jobs give up early.
    void Abandon();
    bool Abandoned() const { return abandoned.load(std::memory_order_relaxed); }

    std::function<void()> OnStopped;          // on the worker thread, right after `stopped` is set

protected:
    void Run();                               // the thread's body
    // Waits for the thread. A derived class whose DoWork reads its own members calls this
    // from its destructor, before those members go.
    void AbandonAndJoin();
    const std::atomic<bool>& AbandonedFlag() const { return abandoned; }

private:
    mutable std::mutex stopLock;
    mutable std::mutex progressLock;
    bool stopping = false;
    bool stopped = false;
    float progress = 0.0f;
    std::atomic<bool> abandoned{false};
    std::thread thread;
};

class BoardCreatorWorker : public Worker {
public:
    ~BoardCreatorWorker() override;

    void Begin() override {}
    void DoWork() override;                   // FinishedBoardDada = Create(...), then Stop()

    Glyphfall::BoardCreator::Words Words;               // a copy: the caller may change its list meanwhile
    int Rows = 0;
    int Cols = 0;
    int Seed = 0;
    bool ReadingOrder = false;
    std::optional<Glyphfall::BoardData> FinishedBoardDada;  // none when generation failed
};

// The bytes are its own; `pixels` (null when they are not a picture it may decode) is read on the
// main thread once the worker has stopped.
class PictureDecodeWorker : public Worker {
public:
    explicit PictureDecodeWorker(std::string bytes) : bytes_(std::move(bytes)) {}
    ~PictureDecodeWorker() override;

    void Begin() override {}
    void DoWork() override;

    std::shared_ptr<const PixelBuffer> pixels;

private:
    std::string bytes_;
};

}  // namespace Tessary
