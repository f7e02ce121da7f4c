#pragma once

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace talven {

// One TALVEN per profile: an flock'd lock file and a Unix-domain socket beside it, named after the
// profile's settings file, through which a second start asks the first to show its window. Two
// copies on one profile would both poll the folder and run each other's batches.
//
// Both live only in a folder that is the user's own with mode 0700 and no link: the runtime folder
// ($XDG_RUNTIME_DIR, else /run/user/<uid>) when it is so, else "talven/run" in the user's data
// folder, made so. Nothing another user planted (a runtime folder of theirs in /tmp, a lock there)
// is ever looked at. The lock is the kernel's flock on the open file: it ends with the program, so a
// lock file left by a killed TALVEN blocks nothing, however new.
class SingleInstance {
public:
    // Throws when the data folder's "talven/run" exists but is not the user's own folder.
    explicit SingleInstance(const QString& settingsFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Whether this is the profile's only running TALVEN.
    bool First() const { return first_; }
    // Whether a TALVEN runs on the profile now: its lock is held. Creates nothing and takes no lock,
    // so that asking never keeps a TALVEN from starting. Throws when the kernel's list of locks
    // cannot be read.
    static bool Running(const QString& settingsFile);
    // From a second start: asks the first to bring its window forward; false when it did not answer.
    bool AskFirstToShow();

    // Where the lock and the socket are.
    const std::string& Folder() const { return folder_; }
    std::string LockFile() const { return folder_ + "/" + name_ + ".lock"; }
    std::string SocketFile() const { return folder_ + "/" + name_ + ".socket"; }

    // In the first: another start of the same user asked for the window.
    std::function<void()> OnShowRequest;

private:
    void Listen();
    void TakeRequests();
    // The socket's path through the open folder, short whatever the folder's length.
    std::string SocketAddress() const;

    std::string folder_;
    std::string name_;
    int folderFd_ = -1;
    int lockFd_ = -1;
    int listenFd_ = -1;
    bool first_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace talven
