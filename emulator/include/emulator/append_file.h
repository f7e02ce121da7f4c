#pragma once

#include <string>

namespace talven::emulator {

// Appends text in one write, creating the file and its folder when missing: the roll and the journal
// grow a document or a call at a time. Throws std::runtime_error naming the file.
void AppendToFile(const std::string& path, const std::string& text);

} // namespace talven::emulator
