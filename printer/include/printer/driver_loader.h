#pragma once

#include "base/automation.h"

#include <string>
#include <vector>

namespace talven {

// Creates driver objects from "<ProgID>.so" libraries (see printer/talven_driver.h), looked for in
// the given folders in order.
class DriverLoader : public DriverFactory {
public:
    explicit DriverLoader(std::vector<std::string> folders);
    // The user's folder ($XDG_DATA_HOME/talven/drivers), then the installation's
    // (<executableDir>/../lib/talven/drivers).
    static std::vector<std::string> DefaultFolders(const std::string& executableDir);

    std::shared_ptr<DispatchObject> Create(const std::string& progId) override;

private:
    std::vector<std::string> folders_;
};

} // namespace talven
