#include "form_host.h"

#include <numeric>

namespace manager_testing {

int FormHost::callsOf(const std::string& slot) const {
    auto found = calls.find(slot);
    return found == calls.end() ? 0 : found->second;
}

int FormHost::totalCalls() const {
    return std::accumulate(calls.begin(), calls.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
}

}  // namespace manager_testing
