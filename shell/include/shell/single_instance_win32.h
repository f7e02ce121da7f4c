#pragma once

namespace talven {

// One TALVEN per user session: a named mutex. A second start asks the first's window to show itself
// and ends; two copies would both poll the folder and run each other's batches.
class SingleInstance {
public:
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool First() const { return first_; }
    // Whether a TALVEN runs in the user's session now: its mutex exists. Takes no ownership.
    static bool Running();
    // From a second start: asks the first's window to come forward; false when none was found.
    bool AskFirstToShow();

private:
    void* mutex_ = nullptr; // a HANDLE, kept opaque so that includers do not see <windows.h>
    bool first_ = false;
};

} // namespace talven
