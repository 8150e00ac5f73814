/*
 * Runs one job on its own thread. Run calls Begin once, then DoWork until Stop has been called,
 * and then marks the worker stopped and reports through OnStopped, also when the job throws. The
 * subclasses here do all their work in one DoWork, which ends with Stop.
 */
#include "puzzle/worker.h"

#include "platform/log.h"
#include "platform/picture_decoder.h"

#include <exception>
#include <system_error>

namespace Tessary {

Worker::~Worker() { AbandonAndJoin(); }

void Worker::StartWorker() {
    if (thread.joinable() || Stopped()) {
        Log::Warning("[Worker] StartWorker: the worker was already started");
        return;
    }
    try {
        thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        // No thread: finish at once so that the owner still hears the (empty) result.
        Log::Error("[Worker] Could not start a thread: {}", error.what());
        // Here OnStopped runs on the caller's thread, before StartWorker returns.
        SetStopped();
    }
}

void Worker::Run() {
    try {
        Begin();
        while (!Stopping()) DoWork();
    } catch (const std::exception& error) {
        Log::Error("[Worker] The job failed: {}", error.what());
    } catch (...) {
        Log::Error("[Worker] The job failed");
    }
    SetStopped();
}

void Worker::SetStopped() {
    {
        std::lock_guard lock(stopLock);
        stopped = true;
    }
    // Called after the lock is released, since the callback may ask Stopped(), which takes the
    // same lock.
    if (OnStopped) OnStopped();
}

void Worker::Stop() {
    std::lock_guard lock(stopLock);
    stopping = true;
}

bool Worker::Stopping() const {
    std::lock_guard lock(stopLock);
    return stopping;
}

bool Worker::Stopped() const {
    std::lock_guard lock(stopLock);
    return stopped;
}

float Worker::Progress() const {
    std::lock_guard lock(progressLock);
    return progress;
}

void Worker::SetProgress(float value) {
    std::lock_guard lock(progressLock);
    progress = value;
}

void Worker::Abandon() {
    abandoned.store(true, std::memory_order_relaxed);
    Stop();
}

void Worker::AbandonAndJoin() {
    if (!thread.joinable()) return;
    if (!Stopped()) Abandon();
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();  // destroyed from its own OnStopped: nothing of it runs after this
        return;
    }
    thread.join();
}

// The join has to happen here: by the time the base destructor runs, the members DoWork reads and
// writes are gone.
BoardCreatorWorker::~BoardCreatorWorker() { AbandonAndJoin(); }

void BoardCreatorWorker::DoWork() {
    FinishedBoardDada = Glyphfall::BoardCreator::Create(Words, Rows, Cols, Seed, &AbandonedFlag(), ReadingOrder);
    Stop();
}

}  // namespace Tessary

namespace Tessary {

PictureDecodeWorker::~PictureDecodeWorker() { AbandonAndJoin(); }

void PictureDecodeWorker::DoWork() {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes_.data());
    // Abandonment is checked once, before decoding; an abandoned worker leaves pixels as they
    // were, and Stop still ends the loop.
    if (!Abandoned()) pixels = PictureDecoder::Decode({data, bytes_.size()});
    Stop();
}

}  // namespace Tessary
