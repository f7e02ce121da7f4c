#include "batch/durable_file.h"

namespace talven {

std::vector<std::string> FoldersOnTheWay(const std::string& path, const char* separators)
{
    const auto isSeparator = [separators](char c) { return std::string_view(separators).find(c) != std::string_view::npos; };
    std::size_t start = 0;
    // A share's server and share name, or a drive, are the root, not folders of ours.
    if (path.size() > 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        const std::size_t server = path.find_first_of(separators, 2);
        start = server == std::string::npos ? path.size() : path.find_first_of(separators, server + 1);
    } else if (path.size() >= 2 && path[1] == ':') {
        start = 2;
    }
    std::vector<std::string> folders;
    for (std::size_t end = start; end != std::string::npos && end < path.size(); ) {
        end = path.find_first_of(separators, end + 1);
        const std::string folder = path.substr(0, end);
        if (!folder.empty() && !isSeparator(folder.back()))
            folders.push_back(folder);
    }
    return folders;
}

} // namespace talven
