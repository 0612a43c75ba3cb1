/*
 * Answers how much physical memory the machine has and how much of it can be had. A read goes to
 * the replaceable source when one is set; otherwise it parses /proc/meminfo afresh and falls back
 * to the sysinfo call. Overrides swap that one shared source and put the former one back when
 * destroyed, so nested overrides have to end in reverse order.
 */
#include "utils/physical_memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

std::function<PhysicalMemory()>& memorySource() {
    static std::function<PhysicalMemory()> source;
    return source;
}

// MemTotal and MemAvailable of /proc/meminfo: the kernel's own estimate of
// what can be had without swapping, page cache included.
std::optional<PhysicalMemory> meminfoFigures() {
    std::ifstream meminfo("/proc/meminfo");
    std::optional<uint64_t> total;
    std::optional<uint64_t> available;
    std::string line;
    while (std::getline(meminfo, line)) {
        // Some lines carry no "kB".
        std::istringstream fields(line);
        std::string key;
        uint64_t kibibytes = 0;
        if (!(fields >> key >> kibibytes)) {
            continue;
        }
        if (key == "MemTotal:") {
            total = kibibytes * 1024;
        } else if (key == "MemAvailable:") {
            available = kibibytes * 1024;
        }
    }
    // Both figures or nothing: a kernel that reports no MemAvailable sends the caller on to
    // sysinfo instead of showing 0 bytes available.
    if (!total || !available) {
        return std::nullopt;
    }
    return PhysicalMemory{*total, *available};
}

}  // namespace

PhysicalMemory systemPhysicalMemory() {
    if (const std::optional<PhysicalMemory> figures = meminfoFigures()) {
        return *figures;
    }
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return {};
    }
    // The counts below are in units of mem_unit bytes, so 1000 units of 4096 make 4096000 bytes. A
    // unit of 0 is read as 1 to keep the sizes from becoming 0.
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
