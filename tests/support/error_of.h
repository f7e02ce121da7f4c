#pragma once

#include "base/error.h"

#include <functional>
#include <string>

namespace talven::testing {

// What ErrorOf gives for an action that raises nothing.
inline const std::string NoError = "(no error)";

// The message of the talven::Error the action raises, NoError when it raises none.
inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return NoError;
}

} // namespace talven::testing
