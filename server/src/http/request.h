#pragma once

// One HTTP request as the routes see it, independent of the HTTP library:
// what the client asked for, who asked, and the collected body.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Request {
    std::string method;
    std::string url;
    // The client's address as numeric text; "" when it is neither IPv4 nor
    // IPv6.
    std::string clientAddress;
    // The query arguments of the URL, decoded; the first of a repeated name.
    std::map<std::string, std::string> arguments;
    // Every query argument in the URL's order, repeats included; a name
    // given without "=" has no value.
    std::vector<std::pair<std::string, std::optional<std::string>>> argumentList;
    // The body of a POST request.
    std::string body;

    std::optional<std::string> argument(const std::string& name) const {
        const auto found = arguments.find(name);
        if (found == arguments.end()) {
            return std::nullopt;
        }
        return found->second;
    }
};
