#pragma once

#include <optional>
#include <string>

namespace talven {

// The folder chooser of Button2: the platform's dialog, a scripted one in tests.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    // The confirmed folder's path, without a trailing separator but for the root; nothing when
    // the user cancels or confirms without a choice.
    virtual std::optional<std::string> Choose(const std::string& label, const std::string& startFolder) = 0;
};

} // namespace talven
