/*
 * Gives a device record its copy, move and cleanup rules. One list of plain-data members drives
 * zeroing, copying and swapping alike, each done bytewise. The capture path is the exception:
 * dd_config holds a bare pointer into a buffer that capturePathStorage_ owns, so whatever touches
 * one must keep the other in step. update_start_failed stays outside the list: constructors zero
 * it and assignments leave it alone.
 */
#include "devices/statsthreadinfo.h"

#include "platform/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Every member that is plain data, i.e. everything but friendly_name, the
// capture path storage and update_start_failed.
template <typename A, typename B, typename Visit>
void forEachPlainMember(A& a, B& b, Visit visit) {
    // A member missing from this list would be left uninitialised by the default constructor and
    // skipped by copies, moves and swaps.
    visit(a.handle, b.handle);
    visit(a.type, b.type);
    visit(a.capabilities, b.capabilities);
    visit(a.mac, b.mac);
    visit(a.link_status, b.link_status);
    visit(a.versions, b.versions);
    visit(a.statistics, b.statistics);
    visit(a.dd_status, b.dd_status);
    visit(a.timing_status, b.timing_status);
    visit(a.dd_config, b.dd_config);
    visit(a.features, b.features);
    visit(a.timing_time, b.timing_time);
    visit(a.counter_v2, b.counter_v2);
    visit(a.simple_filter, b.simple_filter);
    visit(a.dpi_filter, b.dpi_filter);
    visit(a.firmware_path, b.firmware_path);
    visit(a.update_success, b.update_success);
    visit(a.update_progress, b.update_progress);
    visit(a.ports_speed, b.ports_speed);
    visit(a.extra_info, b.extra_info);
    visit(a.hw_firmwares_desc, b.hw_firmwares_desc);
    visit(a.keep_files, b.keep_files);
}

// T is deduced as the whole array for array members, so sizeof covers all 6 bytes of mac and all
// 2048 of firmware_path.
template <typename T>
void zero(T& value) {
    std::memset(&value, 0, sizeof value);
}

}  // namespace

StatsThreadInfo::StatsThreadInfo() {
    StatsThreadInfo& self = *this;
    forEachPlainMember(self, self, [](auto& member, const auto&) { zero(member); });
    update_start_failed = 0;
}

StatsThreadInfo::StatsThreadInfo(const StatsThreadInfo& other) : friendly_name(other.friendly_name) {
    copyPlainMembers(other);
    update_start_failed = 0;
}

StatsThreadInfo::StatsThreadInfo(StatsThreadInfo&& other) noexcept
    : friendly_name(std::move(other.friendly_name)), capturePathStorage_(std::move(other.capturePathStorage_)) {
    // Moving the unique_ptr leaves the buffer at its address, so the capturePath pointer copied
    // here still points at storage this record now owns.
    forEachPlainMember(*this, other, [](auto& member, const auto& source) {
        std::memcpy(&member, &source, sizeof member);
    });
    update_start_failed = 0;
    // The source ends as a default-constructed record (its own flag kept).
    StatsThreadInfo& source = other;
    // This also nulls the source's capturePath, which would otherwise still point into the buffer
    // that has moved away.
    forEachPlainMember(source, source, [](auto& member, const auto&) { zero(member); });
    other.friendly_name.clear();
}

StatsThreadInfo& StatsThreadInfo::operator=(const StatsThreadInfo& other) {
    // Without this check, assigning a record to itself would drop its path before it could be
    // copied.
    if (this != &other) {
        friendly_name = other.friendly_name;
        copyPlainMembers(other);
    }
    return *this;
}

StatsThreadInfo& StatsThreadInfo::operator=(StatsThreadInfo&& other) noexcept {
    if (this != &other) {
        // The target gives up its path; every other member is exchanged.
        clearCapturePath();
        swapPlainMembers(other);
        std::swap(friendly_name, other.friendly_name);
        std::swap(capturePathStorage_, other.capturePathStorage_);
        other.dd_config.capturePath = nullptr;
    }
    return *this;
}

StatsThreadInfo::~StatsThreadInfo() = default;

void StatsThreadInfo::copyPlainMembers(const StatsThreadInfo& other) {
    // The bytewise copy briefly leaves this record pointing at the other's path buffer, so the
    // pointer must be dropped before anything reads it.
    forEachPlainMember(*this, other, [](auto& member, const auto& source) {
        std::memcpy(&member, &source, sizeof member);
    });
    // The path is the record's own: copied, cut to its longest length.
    clearCapturePath();
    if (other.hasCapturePath()) {
        // Never between the two halves of a pair: half a character would
        // make a path that no longer converts.
        setCapturePath(std::u16string(nerivo::platform::cutUtf16(other.capturePath(), kMaxCopiedPath)));
    }
}

// Swaps the raw path pointer but not the storage behind it; the caller has to swap
// capturePathStorage_ as well.
void StatsThreadInfo::swapPlainMembers(StatsThreadInfo& other) noexcept {
    forEachPlainMember(*this, other, [](auto& member, auto& theirs) {
        unsigned char buffer[sizeof member];
        std::memcpy(buffer, &member, sizeof member);
        std::memcpy(&member, &theirs, sizeof member);
        std::memcpy(&theirs, buffer, sizeof member);
    });
}

std::u16string StatsThreadInfo::capturePath() const {
    return hasCapturePath() ? std::u16string(reinterpret_cast<const char16_t*>(dd_config.capturePath)) : u"";
}

void StatsThreadInfo::setCapturePath(const std::u16string& path) {
    // One unit more than the path for the terminator, as capturePath() reads up to the first zero:
    // a path of 3 units takes 4. The old buffer is freed once the new one is filled, so pointers
    // taken from it earlier become invalid.
    auto storage = std::make_unique<char16_t[]>(path.size() + 1);
    std::copy(path.begin(), path.end(), storage.get());
    storage[path.size()] = 0;
    capturePathStorage_ = std::move(storage);
    dd_config.capturePath = reinterpret_cast<const NerivoAPIWideChar*>(capturePathStorage_.get());
}

void StatsThreadInfo::clearCapturePath() {
    capturePathStorage_.reset();
    // hasCapturePath() looks only at this pointer, so it must not outlast the buffer.
    dd_config.capturePath = nullptr;
}
