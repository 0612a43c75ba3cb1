#pragma once

// The machine's physical memory, behind a seam so that tests can give the
// sizes a page decides on.

#include <cstdint>
#include <functional>

struct PhysicalMemory {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};

// The operating system's figures (/proc/meminfo's MemTotal and
// MemAvailable); zeros when it cannot tell.
PhysicalMemory systemPhysicalMemory();

// What the pages read: the system's figures unless a test set a source.
PhysicalMemory physicalMemory();

// Replaces the source for its own lifetime (GUI thread only).
class PhysicalMemoryOverride {
public:
    explicit PhysicalMemoryOverride(std::function<PhysicalMemory()> source);
    ~PhysicalMemoryOverride();
    PhysicalMemoryOverride(const PhysicalMemoryOverride&) = delete;
    PhysicalMemoryOverride& operator=(const PhysicalMemoryOverride&) = delete;

private:
    std::function<PhysicalMemory()> previous_;
};

// Total physical memory in bytes.
uint64_t totalPhysicalMemory();
