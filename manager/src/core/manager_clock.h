#pragma once

// The wall clock of the manager's log lines, replaceable by tests.

#include <ctime>
#include <functional>

namespace ManagerClock {

std::time_t now();

// A test's clock; an empty function restores the system clock.
void set(std::function<std::time_t()> clock);

}  // namespace ManagerClock
