#include "utils/physical_memory.h"

#include <sys/sysinfo.h>

#include <utility>

namespace {

std::function<PhysicalMemory()>& memorySource() {
    static std::function<PhysicalMemory()> source;
    return source;
}

}  // namespace

PhysicalMemory systemPhysicalMemory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return {};
    }
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return {static_cast<uint64_t>(info.totalram) * unit,
            (static_cast<uint64_t>(info.freeram) + static_cast<uint64_t>(info.bufferram)) * unit};
}

PhysicalMemory physicalMemory() {
    const auto& source = memorySource();
    return source ? source() : systemPhysicalMemory();
}

PhysicalMemoryOverride::PhysicalMemoryOverride(std::function<PhysicalMemory()> source)
    : previous_(std::exchange(memorySource(), std::move(source))) {}

PhysicalMemoryOverride::~PhysicalMemoryOverride() { memorySource() = std::move(previous_); }

uint64_t totalPhysicalMemory() { return physicalMemory().totalBytes; }
