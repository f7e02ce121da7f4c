#pragma once

#include <stdexcept>
#include <string>

namespace talven {

// Every failure of the system travels as this exception, carrying the text the user sees.
// The core never catches it; the shell shows it in the error box.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first "%s" or "%d" in a message pattern; patterns are the system's fixed texts.
std::string FormatMessage(const std::string& pattern, const std::string& value);

} // namespace talven
