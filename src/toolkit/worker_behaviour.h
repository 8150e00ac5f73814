#pragma once
// WorkerBehaviour: hands a worker's result to the main thread. It lives on a scene object of its
// own ("worker"); every frame it looks at its worker, and in the first frame in which the worker
// has stopped it calls finishedCallback once, then destroys its object.
//
// Destroyed before its worker finishes (scene teardown, a level left), it abandons the worker,
// waits for the thread to notice (board generation looks at every placement) and drops the
// result: the callback never runs into objects that are gone.

#include "platform/engine/component.h"
#include "toolkit/worker.h"

#include <functional>
#include <memory>

namespace Tessary {

class WorkerBehaviour : public Component {
public:
    using FinishedCallback = std::function<void(Worker&)>;

    // A new "worker" object with a WorkerBehaviour running the worker.
    static WorkerBehaviour& StartWorker(std::unique_ptr<Worker> worker, FinishedCallback finishedCallback);

    // Takes the worker and starts its thread.
    void Run(std::unique_ptr<Worker> worker, FinishedCallback finishedCallback);

    Worker* worker() const { return worker_.get(); }  // none once delivered

    void Update() override;
    void OnDestroy() override;
    ~WorkerBehaviour() override;

private:
    void Drop();

    std::unique_ptr<Worker> worker_;
    FinishedCallback finishedCallback_;
};

}  // namespace Tessary
