#pragma once

#include <string>

namespace talven::vline {

// The line's entry in the ports folder TALVEN lists: a link named after the line that points at the
// pseudo-terminal. A lock file per name keeps a second line from taking a name in use, and goes with
// the line; a link or lock file left behind by a line that was killed is replaced.
class LineRegistration {
public:
    // Throws std::runtime_error with a message for the user.
    LineRegistration(const std::string& portsFolder, const std::string& lockFolder, const std::string& name,
                     const std::string& target);
    // Removes the lock file, and the link unless someone has pointed it elsewhere meanwhile.
    ~LineRegistration();
    LineRegistration(const LineRegistration&) = delete;
    LineRegistration& operator=(const LineRegistration&) = delete;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string lockPath_;
    std::string target_;
    int lock_ = -1;
};

// A line name is one plain file name.
bool ValidLineName(const std::string& name);

} // namespace talven::vline
