#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace talven::emulator {

// The printer's own files (its settings, state, roll and journal) must be ordinary files: a FIFO, a
// device or a folder in their place would hold the printer, and TALVEN with it, at its first call.
// Nothing here waits on what it finds.

// The size of the regular file at the path; nothing when there is none. Anything else there throws
// std::runtime_error "<path>: это не обычный файл"; a path that cannot be looked at, "<path>: <reason>".
std::optional<std::uint64_t> RegularFileSize(const std::string& path);

// The regular file's first bytes, at most limit of them; nothing when there is none. Fails as above.
std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t limit);

// The failure for a path that holds something other than a regular file.
std::string NotRegularFile(const std::string& path);

} // namespace talven::emulator
