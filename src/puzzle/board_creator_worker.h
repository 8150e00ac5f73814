#pragma once
// One board generation (BoardCreator::Create) as a background job.

#include <optional>

#include "puzzle/board_creator.h"
#include "toolkit/worker.h"

namespace Tessary {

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

}  // namespace Tessary
