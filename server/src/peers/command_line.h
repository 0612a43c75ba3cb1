#pragma once

// Command lines as one text, written and read back by the Windows rules the
// analysis program's command lines follow: blanks separate arguments, double
// quotes group them, and backslashes count only right before a double quote
// (2n of them there stand for n, 2n+1 for n and a literal quote).

#include <string>
#include <vector>

// The value in double quotes, written so that splitCommandLine gives it back
// unchanged.
std::string quoteArgument(const std::string& value);

// The arguments of a command line; an unclosed quote runs to the end.
std::vector<std::string> splitCommandLine(const std::string& line);
