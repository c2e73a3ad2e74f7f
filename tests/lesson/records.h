// Each fold step's record as bytes, entry k for step k (the flat sheet has
// none): for the tests that look at a whole record at once, whatever its
// fields.
#pragma once

#include "lesson/step_table.h"
#include "lesson/steps.h"

#include <cstddef>

struct StepRecordBytes {
    void* bytes;
    size_t size;
};

#define AMBREL_STEP_RECORD(k)                                                                                          \
    {                                                                                                                  \
        &Step##k##Anim, sizeof Step##k##Anim                                                                           \
    }

inline const StepRecordBytes stepRecords[foldStepCount + 1] = {
    {nullptr, 0},          AMBREL_STEP_RECORD(1), AMBREL_STEP_RECORD(2), AMBREL_STEP_RECORD(3), AMBREL_STEP_RECORD(4),
    AMBREL_STEP_RECORD(5), AMBREL_STEP_RECORD(6), AMBREL_STEP_RECORD(7), AMBREL_STEP_RECORD(8), AMBREL_STEP_RECORD(9),
};

#undef AMBREL_STEP_RECORD
