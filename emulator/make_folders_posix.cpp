#include "emulator/make_folders.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace talven::emulator {

void MakeFolders(const std::string& folder) { MakeFoldersOf(folder + "/"); }

void MakeFoldersOf(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error(part + ": " + std::strerror(errno));
    }
}

} // namespace talven::emulator
