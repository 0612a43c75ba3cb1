#pragma once

// Errors of the device layer.

#include <stdexcept>
#include <string>

class NerivoException : public std::runtime_error {
public:
    NerivoException() : std::runtime_error("") {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string mac;
    std::string message;
};

// A request names a device that is not connected.
class NerivoMissingException : public NerivoException {
public:
    explicit NerivoMissingException(const std::string& macText);
};
