#pragma once
// Outcome lives in the engine core now; the content tools still include it from here.
#include "engine/core/Outcome.h"
