// Windows command lines as argv vectors: the text after the program name is split by the
// Windows rules, so a switch like /install_path "C:\a b\" reaches the child as one argument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Blanks and tabs separate arguments outside double quotes. 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 give n and a literal quote;
// backslashes elsewhere are literal. Inside a quoted part, "" is a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The inverse: an argument quoted so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view argument);
// The same, always in double quotes (a path that a command line runs as one program).
std::string QuotedArgument(std::string_view argument);

}  // namespace platform
