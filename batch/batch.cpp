#include "batch/batch.h"

// Placeholder until batch validation lands.
int RunBatchRequest(ProgramState&) {
  return 1;
}
