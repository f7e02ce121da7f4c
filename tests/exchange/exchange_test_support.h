#pragma once

#include "base/error.h"
#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace talven::testing {

// A fresh folder of its own for every test, removed afterwards; the user's profile folders point
// into it so that nothing can reach the real ones.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = root_.Path() + "/exchange";
        std::filesystem::create_directories(folder_);
        UseProfileIn(root_.Path());
    }

    const std::string& Folder() const { return folder_; }
    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
    // The test's own folder, which holds the exchange folder and the profile.
    std::string Root() const { return root_.Path(); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    TempFolder root_{"talven-exchange"};
    std::string folder_;
};

// Keeps the entries of a folder from being deleted while it lives: by the folder's permissions for
// an ordinary user and, since permissions do not stop root, by the immutable attribute as well.
// Active() tells whether a real deletion is refused on this system.
class UndeletableFolder {
public:
    explicit UndeletableFolder(const std::string& folder) : folder_(folder)
    {
        const std::string probe = folder + "/.probe";
        std::ofstream(probe) << "";
        ::chmod(folder.c_str(), 0555);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        active_ = ::unlink(probe.c_str()) != 0;
    }

    ~UndeletableFolder()
    {
        if (immutable_) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0)
                ::close(fd);
        }
        ::chmod(folder_.c_str(), 0755);
    }

    UndeletableFolder(const UndeletableFolder&) = delete;
    UndeletableFolder& operator=(const UndeletableFolder&) = delete;

    bool Active() const { return active_; }

private:
    std::string folder_;
    bool immutable_ = false;
    bool active_ = false;
};

inline constexpr const char* NoUndeletableFolder =
    "this system lets every deletion through (root, and no immutable attribute on this file system)";

// The message of the Error that the action raises, or "no error".
template <typename Action>
std::string ErrorOf(Action&& action)
{
    try {
        action();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

// One call as text: numbers in decimal, texts quoted, texts by reference marked with "&".
inline std::string Render(const RecordedCall& call)
{
    std::string text = call.name;
    for (const CallArg& arg : call.args) {
        text += ' ';
        if (arg.kind == ArgKind::Number)
            text += std::to_string(arg.number);
        else
            text += (arg.kind == ArgKind::TextByRef ? "&'" : "'") + arg.text + "'";
    }
    return text;
}

inline std::vector<std::string> Rendered(const DriverScript& script)
{
    std::vector<std::string> out;
    for (const RecordedCall& call : script.calls)
        out.push_back(Render(call));
    return out;
}

// A printer session that writes its steps into the driver's journal, so that one list shows the
// order of everything the interpreter did. DetectPrinter creates the driver when it succeeds.
class FakeSession : public PrinterSession {
public:
    FakeSession(ProgramState& state, RecordingFactory& factory) : state_(state), factory_(factory) {}

    bool detectResult = true;

    bool DetectPrinter() override
    {
        // The batch must be claimed before the printer is searched for.
        Note(::access(state_.FlagFilePath.c_str(), F_OK) == 0 ? "DetectPrinter with FlagFile present"
                                                               : "DetectPrinter");
        if (detectResult)
            state_.PrinterDriver = AutomationObject(factory_.Create("VELDRIX.TALVEN"));
        return detectResult;
    }
    void OpenSalesSession() override { Note("OpenSalesSession"); }
    void OpenReportSession() override { Note("OpenReportSession"); }
    void RunReport(std::int32_t number) override { Note("RunReport " + std::to_string(number)); }

private:
    void Note(const std::string& step) { factory_.script->calls.push_back({0, step, CallKind::Method, {}}); }

    ProgramState& state_;
    RecordingFactory& factory_;
};

} // namespace talven::testing
