#pragma once

// Start waits for analysers that end by themselves: each attempt is checked
// once its program has ended and been reaped, not after a time that a
// loaded machine may not keep.

#include "eventually.h"
#include "peers/analyzer_children.h"
#include "peers/sentinel.h"

#include <chrono>

namespace corvane::testing {

// Until the launched child has ended (a guard of a minute against a hang).
inline void untilLaunchEnded(pid_t child) {
    nerivo::testing::eventually(
        [child] { return child <= 0 || AnalyzerChildren::instance().exitStatus(child).has_value(); },
        std::chrono::minutes(1));
}

inline Sentinel::Waits checkedWhenEnded() {
    using namespace std::chrono_literals;
    Sentinel::Waits waits{100ms, 200ms, 500ms, 10s};
    waits.afterLaunchUntil = untilLaunchEnded;
    return waits;
}

}  // namespace corvane::testing
