/*
 * Hands a worker's result to the frame loop by polling. Run takes ownership and starts the thread,
 * and Update keeps checking until the worker has stopped, then delivers it and destroys the
 * object. Delivery and Drop both leave worker_ empty, so OnDestroy and the destructor can each
 * call Drop and the later call finds nothing to do.
 */
#include "toolkit/worker_behaviour.h"

#include "platform/base/log.h"
#include "platform/engine/object.h"

namespace Tessary {

WorkerBehaviour& WorkerBehaviour::StartWorker(std::unique_ptr<Worker> worker, FinishedCallback finishedCallback) {
    auto& behaviour = Object::Create("worker").AddComponent<WorkerBehaviour>();
    behaviour.Run(std::move(worker), std::move(finishedCallback));
    return behaviour;
}

void WorkerBehaviour::Run(std::unique_ptr<Worker> worker, FinishedCallback finishedCallback) {
    if (!worker) {
        Log::Error("[WorkerBehaviour] Run: no worker given");
        return;
    }
    if (worker_) {
        Log::Warning("[WorkerBehaviour] Run: already running a worker, dropping it");
        Drop();
    }
    if (!finishedCallback) Log::Error("[WorkerBehaviour] Run: no finished callback; the result will be dropped");
    worker_ = std::move(worker);
    finishedCallback_ = std::move(finishedCallback);
    worker_->StartWorker();
}

void WorkerBehaviour::Update() {
    if (!worker_ || !worker_->Stopped()) return;
    // Taken out first: the callback may start another generation or destroy things.
    auto worker = std::move(worker_);
    auto callback = std::move(finishedCallback_);
    if (callback) callback(*worker);
    worker.reset();
    GetObject().Destroy();
}

void WorkerBehaviour::OnDestroy() { Drop(); }

WorkerBehaviour::~WorkerBehaviour() { Drop(); }

void WorkerBehaviour::Drop() {
    if (!worker_) return;
    if (!worker_->Stopped()) Log::Info("[WorkerBehaviour] Dropping the result of a worker that has not finished");
    // Abandon has to come before the reset: the reset blocks until the thread ends, so the worker
    // must already have been told to give up.
    worker_->Abandon();
    worker_.reset();  // waits for the thread
    finishedCallback_ = nullptr;
}

}  // namespace Tessary
