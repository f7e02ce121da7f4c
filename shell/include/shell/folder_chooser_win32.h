#pragma once

#include "shell/folder_chooser.h"

namespace talven {

// The shell's browse-for-folder dialog: file-system folders only, new style without a new-folder
// button, "Выбор каталога" above the tree, the whole namespace from the desktop, the start folder
// selected when it exists, centred on the screen, no "drive not ready" pop-ups while it is open.
class Win32FolderChooser : public FolderChooser {
public:
    std::optional<std::string> Choose(const std::string& label, const std::string& startFolder) override;
};

} // namespace talven
