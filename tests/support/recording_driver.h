#pragma once

#include "base/error.h"
#include "base/automation.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace talven::testing {

// One call as a driver object received it.
struct RecordedCall {
    int object = 0; // which created object (1 = first) received it
    std::string name;
    CallKind kind = CallKind::Method;
    std::vector<CallArg> args;
};

// A journal shared by every object a RecordingFactory creates, with scripted answers.
struct DriverScript {
    std::vector<RecordedCall> calls;
    std::map<std::string, std::deque<Variant>> results; // per name, consumed in order; else empty
    std::map<std::string, std::string> failures;        // name -> exception description
    std::map<std::string, std::string> refReplies;      // name -> text left in by-reference args

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const RecordedCall& call : calls)
            names.push_back(call.name);
        return names;
    }
};

// A driver object that remembers every call in order.
class RecordingDriver : public DispatchObject {
public:
    RecordingDriver(std::shared_ptr<DriverScript> script, int index) : script_(std::move(script)), index_(index) {}

    Variant Invoke(const std::string& name, CallKind kind, std::vector<CallArg>& args) override
    {
        script_->calls.push_back({index_, name, kind, args});
        if (auto failure = script_->failures.find(name); failure != script_->failures.end())
            throw Error(DriverExceptionMessage(failure->second));
        if (auto reply = script_->refReplies.find(name); reply != script_->refReplies.end()) {
            for (CallArg& arg : args) {
                if (arg.kind == ArgKind::TextByRef)
                    arg.text = reply->second;
            }
        }
        auto queued = script_->results.find(name);
        if (queued == script_->results.end() || queued->second.empty())
            return {};
        Variant result = queued->second.front();
        if (queued->second.size() > 1)
            queued->second.pop_front();
        return result;
    }

private:
    std::shared_ptr<DriverScript> script_;
    int index_;
};

// Creates RecordingDrivers that share one script; counts creations.
class RecordingFactory : public DriverFactory {
public:
    std::shared_ptr<DriverScript> script = std::make_shared<DriverScript>();
    std::vector<std::string> progIds;
    std::string creationFailure; // when set, Create throws it as the system's text

    std::shared_ptr<DispatchObject> Create(const std::string& progId) override
    {
        if (!creationFailure.empty())
            throw Error(CreationFailureMessage(creationFailure, progId));
        progIds.push_back(progId);
        return std::make_shared<RecordingDriver>(script, static_cast<int>(progIds.size()));
    }
};

} // namespace talven::testing
