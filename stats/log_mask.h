// Service replies and profile records as they may enter install.log, which travels with
// failure reports: their length and a short prefix, with the values of every key that names a
// token, an e-mail address or the machine masked, and escaped as LogSafe escapes.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::size_t kLogPrefixLength = 96;

// "<n> bytes: <masked prefix>" ("..." marks a cut prefix).
std::string DescribeForLog(std::string_view text);
// The JSON-like text with each such value, string, number, array or object, made "***". Keys
// are read as a JSON reader reads them: escapes decoded, every byte up to the blank taken as
// white space.
std::string MaskSecrets(std::string_view text);
