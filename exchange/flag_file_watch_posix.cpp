#include "exchange/flag_file_watch.h"

#include "exchange/poller.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace talven {
namespace {

// The FlagFile created, moved in, or written and closed; the folder itself gone or moved away.
constexpr std::uint32_t ArrivalEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
constexpr std::uint32_t FolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

} // namespace

struct FlagFileWatch::Native {
    int fd = -1;
    int watch = -1;
    std::string folder;
    bool missing = false; // the folder did not exist, or went away, when last tried

    void Forget()
    {
        if (watch >= 0)
            inotify_rm_watch(fd, watch);
        watch = -1;
    }
};

FlagFileWatch::FlagFileWatch() : native_(std::make_unique<Native>())
{
    // Without an inotify instance (out of instances) nothing is watched and the tick does the work.
    native_->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FlagFileWatch::~FlagFileWatch()
{
    if (native_->fd >= 0)
        close(native_->fd);
}

bool FlagFileWatch::Watch(const std::string& folderText)
{
    Native& n = *native_;
    n.Forget();
    n.folder = folderText + "/";
    n.missing = false;
    // A text with a zero byte names no folder here (the poll finds no FlagFile in it either).
    if (n.fd < 0 || folderText.find('\0') != std::string::npos)
        return false;
    n.watch = inotify_add_watch(n.fd, n.folder.c_str(), ArrivalEvents | FolderEvents | IN_ONLYDIR);
    n.missing = n.watch < 0 && errno == ENOENT;
    return n.watch >= 0;
}

void FlagFileWatch::WatchAgainIfMissing()
{
    if (native_->missing && native_->watch < 0) {
        const std::string folder = native_->folder;
        Watch(folder.substr(0, folder.size() - 1));
    }
}

bool FlagFileWatch::Watching() const { return native_->watch >= 0; }

std::intptr_t FlagFileWatch::WaitHandle() const { return native_->fd; }

bool FlagFileWatch::TakeArrival()
{
    Native& n = *native_;
    if (n.fd < 0)
        return false;
    bool arrived = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = read(n.fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                arrived = true;
                continue;
            }
            if (event->wd != n.watch)
                continue; // a folder watched before
            if ((event->mask & ArrivalEvents) && event->len > 0 && std::strcmp(event->name, FlagFileName) == 0)
                arrived = true;
            // A folder moved away would still be watched where it went: the path is what counts.
            if (event->mask & (FolderEvents | IN_IGNORED)) {
                n.Forget();
                n.missing = true;
            }
        }
    }
    return arrived;
}

} // namespace talven
