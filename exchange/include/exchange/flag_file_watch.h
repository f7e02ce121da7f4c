#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace talven {

// Tells as soon as the FlagFile arrives in the exchange folder, so that the poll need not wait for
// the next tick. Only a hint that hurries the poll: the tick still polls as before, and a folder the
// system cannot watch (missing, on a share whose changes are not reported, out of watches) is simply
// not watched. It never opens anything in the folder and looks at no file.
class FlagFileWatch {
public:
    FlagFileWatch();
    ~FlagFileWatch();
    FlagFileWatch(const FlagFileWatch&) = delete;
    FlagFileWatch& operator=(const FlagFileWatch&) = delete;

    // Watches the folder the poll builds its paths from (the folder text, unchanged) instead of the
    // one watched so far; false when it cannot be watched.
    bool Watch(const std::string& folderText);
    // Watches the last folder again if it was missing, or went away, when it was last tried: for a
    // folder that is created later. Costs nothing while the folder is watched.
    void WatchAgainIfMissing();
    bool Watching() const;

    // Readable (a descriptor) or signalled (an event handle) when there are changes to take; it stays
    // the same for the object's life, whichever folder is watched.
    std::intptr_t WaitHandle() const;
    // Takes the changes reported so far without waiting: true when the FlagFile was created, moved in
    // or written, or when changes were lost and it may have been; on Linux also when the folder itself
    // went away or was moved (another may already stand at its path, and is watched at once). Changes
    // to the folder's other files are no arrival; on Linux writes to them are not even reported.
    bool TakeArrival();

private:
    struct Native;
    std::unique_ptr<Native> native_;
};

} // namespace talven
