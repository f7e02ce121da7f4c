#include "exchange/flag_file_watch.h"

#include "exchange/poller.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace talven {
namespace {

// Names arriving in the folder: the FlagFile created or moved in. Nothing written into the folder's
// files, so that a writer busy with its own files (the command file, a log, its temporary files)
// wakes nothing; the FlagFile written in place is seen by a watch of its own.
constexpr std::uint32_t ArrivalEvents = IN_CREATE | IN_MOVED_TO;
// The folder itself gone, moved away or unmounted.
constexpr std::uint32_t FolderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// The FlagFile rewritten where it stands.
constexpr std::uint32_t FlagFileEvents = IN_CLOSE_WRITE;

} // namespace

struct FlagFileWatch::Native {
    int fd = -1;
    int watch = -1;     // the folder
    int flagWatch = -1; // the FlagFile, while there is one
    std::string folder;
    bool missing = false; // the folder did not exist, or went away, when last tried

    void Forget()
    {
        if (watch >= 0)
            inotify_rm_watch(fd, watch);
        ForgetFlagFile();
        watch = -1;
    }

    void ForgetFlagFile()
    {
        if (flagWatch >= 0)
            inotify_rm_watch(fd, flagWatch);
        flagWatch = -1;
    }

    // The FlagFile that now stands in the folder, if any, watched for being written in place.
    void WatchFlagFile()
    {
        ForgetFlagFile();
        flagWatch = inotify_add_watch(fd, (folder + FlagFileName).c_str(), FlagFileEvents | IN_DONT_FOLLOW);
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
    if (n.watch >= 0)
        n.WatchFlagFile();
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
    bool folderGone = false;
    alignas(inotify_event) char buffer[16384];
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
                arrived = true; // changes were lost: the FlagFile may be among them
                if (n.watch >= 0)
                    n.WatchFlagFile();
                continue;
            }
            if (event->wd == n.flagWatch && n.flagWatch >= 0) {
                arrived = arrived || (event->mask & FlagFileEvents) != 0;
                if (event->mask & IN_IGNORED)
                    n.flagWatch = -1; // the FlagFile went (the batch's own claim among others)
                continue;
            }
            if (event->wd != n.watch || n.watch < 0)
                continue; // a folder or FlagFile watched before
            if ((event->mask & ArrivalEvents) && event->len > 0 && std::strcmp(event->name, FlagFileName) == 0) {
                arrived = true;
                n.WatchFlagFile();
            }
            // A folder moved away would still be watched where it went: the path is what counts, and
            // another folder may already stand there, FlagFile and all.
            if (event->mask & (FolderEvents | IN_IGNORED))
                folderGone = true;
        }
    }
    if (folderGone) {
        const std::string folder = n.folder;
        Watch(folder.substr(0, folder.size() - 1));
        n.missing = n.watch < 0;
        arrived = true;
    }
    return arrived;
}

} // namespace talven
