#pragma once

#include "talven/driver.h"
#include "tests/support/recording_driver.h"

#include <string>
#include <vector>

namespace talven::bench {

// A driver library called straight through its C entry points, with no TALVEN code in between:
// the floor a batch's overhead is measured against.
class DirectDriverLibrary {
public:
    explicit DirectDriverLibrary(const std::string& path);
    ~DirectDriverLibrary();
    DirectDriverLibrary(const DirectDriverLibrary&) = delete;
    DirectDriverLibrary& operator=(const DirectDriverLibrary&) = delete;

    talven_object* Create() const;
    void Release(talven_object* object) const;
    // Makes the calls in order on one object; the number of calls that did not answer TALVEN_OK.
    int Replay(talven_object* object, const std::vector<testing::RecordedCall>& calls) const;

private:
    void* handle_ = nullptr;
    decltype(&talven_driver_create) create_ = nullptr;
    decltype(&talven_driver_call) call_ = nullptr;
    decltype(&talven_driver_free) free_ = nullptr;
    decltype(&talven_driver_release) release_ = nullptr;
};

} // namespace talven::bench
