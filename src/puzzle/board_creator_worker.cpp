/*
 * Generates one board on the worker thread; the destructor joins before the fields go.
 */
#include "puzzle/board_creator_worker.h"

namespace Tessary {

BoardCreatorWorker::~BoardCreatorWorker() { AbandonAndJoin(); }

void BoardCreatorWorker::DoWork() {
    FinishedBoardDada = Glyphfall::BoardCreator::Create(Words, Rows, Cols, Seed, &AbandonedFlag(), ReadingOrder);
    Stop();
}

}  // namespace Tessary
