#pragma once

#include <string>

namespace talven::emulator {

// Creates `folder` and every missing folder above it, readable by the owner only. Throws
// std::runtime_error naming the folder that could not be made.
void MakeFolders(const std::string& folder);

// The same for the folder that will hold the file at `path`.
void MakeFoldersOf(const std::string& path);

} // namespace talven::emulator
