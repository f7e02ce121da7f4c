#pragma once

#include "shell/folder_chooser.h"

namespace talven {

// Qt's folder dialog: folders only, no new-folder button, modal over the whole program, opened at
// the starting folder when it names one.
class QtFolderChooser : public FolderChooser {
public:
    std::optional<std::string> Choose(const std::string& label, const std::string& startFolder) override;
};

} // namespace talven
