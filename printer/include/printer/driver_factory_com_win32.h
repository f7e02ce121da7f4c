#pragma once

#include "base/automation.h"

#include <memory>
#include <string>

namespace talven {

// The calling thread's membership of a single-threaded COM apartment, from construction to
// destruction. Throws when the thread already belongs to the multi-threaded apartment.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

// Creates driver objects as COM automation servers by ProgID (in-process first, else a local
// server) and calls them late-bound through IDispatch. Every object keeps the apartment alive, so
// the thread stays in it until the last object is released. Main thread only.
class ComDriverFactory : public DriverFactory {
public:
    ComDriverFactory();

    std::shared_ptr<DispatchObject> Create(const std::string& progId) override;

private:
    std::shared_ptr<ComApartment> apartment_;
};

} // namespace talven
