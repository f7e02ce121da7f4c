#pragma once

#include <string>

namespace talven {

// Files that must survive a kill or a power cut whole: the history and the result file.
// Failures throw "Cannot write file "%s". <reason>" or "Cannot read file "%s". <reason>".

// Appends the line (which ends with LF) with one write on a descriptor opened for appending, so a
// cut can tear only this line. When the file's last byte is no LF (a line torn earlier), an LF
// goes first, so the torn remnant stays a line of its own. Creates the file, for its owner only.
void AppendLine(const std::string& path, const std::string& line);

// Replaces the file's content as a whole: written to a temporary file in the same folder, flushed
// to the disk, then renamed over the file. A reader sees the old content or the new, never a mix.
void ReplaceWholeFile(const std::string& path, const std::string& content);

// The whole content of a small file; empty when there is none.
std::string ReadSmallFile(const std::string& path);

// Creates the folder and the folders above it that are missing.
void CreateFolders(const std::string& path);

} // namespace talven
