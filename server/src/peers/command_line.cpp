/*
 * Quotes single arguments for a command line and splits such a line into arguments again. Both
 * functions treat backslashes as a counted run whose meaning depends on the character after it, so
 * a change to the counting in one must be matched in the other.
 */
#include "peers/command_line.h"

std::string quoteArgument(const std::string& value) {
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : value) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            // The run itself is already copied, so adding its length plus one makes 2n+1: one
            // backslash before a quote becomes three.
            quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        quoted += c;
    }
    // Backslashes before the closing quote would otherwise escape it.
    quoted.append(backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set before the character is examined, so that an empty pair of quotes still yields an
        // empty argument.
        inArgument = true;
        if (c == '\\') {
            size_t end = line.find_first_not_of('\\', i);
            const size_t count = (end == std::string::npos ? line.size() : end) - i;
            if (end != std::string::npos && line[end] == '"') {
                current.append(count / 2, '\\');
                // Three backslashes and a quote give one backslash and a literal quote, which is
                // consumed here. After two, the quote is left for the next round, where it toggles
                // quoting.
                if (count % 2 == 1) {
                    current += '"';
                    i = end;
                    continue;
                }
            } else {
                current.append(count, '\\');
            }
            i += count - 1;
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        current += c;
    }
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}
