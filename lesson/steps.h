// The nine fold steps: for each step k its record Step<k>Anim and the
// operations startStep<k> (trigger), advanceStep<k> (one tick) and
// drawStep<k> (the paper in the paper frame).
#pragma once

#include "lesson/step1.h"
#include "lesson/step2.h"
#include "lesson/step3.h"
#include "lesson/step4.h"
#include "lesson/step5.h"
#include "lesson/step6.h"
#include "lesson/step7.h"
#include "lesson/step8.h"
#include "lesson/step9.h"
