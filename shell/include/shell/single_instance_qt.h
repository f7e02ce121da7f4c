#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <functional>
#include <memory>

namespace talven {

// One TALVEN per profile: a lock in the user's runtime folder, named after the profile's settings
// file, and a local socket beside it through which a second start asks the first to show its window.
// Two copies on one profile would both poll the folder and run each other's batches.
class SingleInstance {
public:
    explicit SingleInstance(const QString& settingsFile);
    ~SingleInstance();

    // Whether this is the profile's only running TALVEN. A lock left by a TALVEN that was killed
    // does not count.
    bool First() const { return first_; }
    // From a second start: asks the first to bring its window forward; false when it did not answer.
    bool AskFirstToShow();

    // In the first: another start asked for the window.
    std::function<void()> OnShowRequest;

private:
    void Listen();

    QString name_;
    QLockFile lock_;
    bool first_ = false;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace talven
