#pragma once

// What each device command of the session reports for its "command_result"
// document. A command fills only the result it concerns; the others stay
// empty and are left out of the document.

#include <cstdint>
#include <string>

namespace CommandResult {

class is_empty_interface {
public:
    virtual ~is_empty_interface() = 0;
    // A result without a message says nothing, whatever its success flag.
    virtual bool is_empty() const { return message.empty(); }

    uint8_t success = 0;
    std::string message;
};

inline is_empty_interface::~is_empty_interface() = default;

class restart_device : public is_empty_interface {};
class restore_device : public is_empty_interface {};
class save_device : public is_empty_interface {};
class set_device_time : public is_empty_interface {};

}  // namespace CommandResult

struct DeviceCommandResults {
    CommandResult::restart_device restart_device;
    CommandResult::restore_device restore_device;
    CommandResult::save_device save_device;
    CommandResult::set_device_time set_device_time;
};
