#pragma once

#include "TTimer.h"

// Puts another start function in the timers' place while it lives, e.g. one that refuses, for
// the one fault the system cannot be made to give on demand.
struct StartFunctionGuard {
    explicit StartFunctionGuard(TTimer::StartFunction start)
        : previous(TTimer::setStartFunction(start)) {}
    ~StartFunctionGuard() { TTimer::setStartFunction(previous); }
    StartFunctionGuard(const StartFunctionGuard &) = delete;
    StartFunctionGuard &operator=(const StartFunctionGuard &) = delete;
    TTimer::StartFunction previous;
};
