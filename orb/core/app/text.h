// Small text helpers of the application core: trimming spaces, comparing and converting
// without regard to case, strict decimal conversion (the whole text must be the number) and reading
// the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orb::app {

// Without leading and trailing spaces, tabs and line-end characters.
std::string_view Trim(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);
// The text with its ASCII letters in upper or lower case.
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// An optionally signed decimal integer filling the trimmed text; nothing otherwise or
// when it does not fit in an int64.
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// "Halted at 01A3."-style texts: the prefix, the address in four upper-case hex digits, ".".
std::string AddressMessage(std::string_view prefix, std::int32_t address);

// The value of the environment variable name; empty when it is not set.
std::string EnvText(const char* name);

} // namespace orb::app
