// Development scaffold: weak definitions so the program links while the
// fold steps are being written. Each real lesson/step<k>.cpp overrides them.
// This file is deleted once all nine steps exist.
#include "lesson/steps.h"

#define AMBREL_PENDING(k)                                  \
    __attribute__((weak)) void startStep##k() {}           \
    __attribute__((weak)) void advanceStep##k() {}         \
    __attribute__((weak)) void drawStep##k() {}
AMBREL_PENDING(1)
AMBREL_PENDING(2)
AMBREL_PENDING(3)
AMBREL_PENDING(4)
AMBREL_PENDING(5)
AMBREL_PENDING(6)
AMBREL_PENDING(7)
AMBREL_PENDING(8)
AMBREL_PENDING(9)
