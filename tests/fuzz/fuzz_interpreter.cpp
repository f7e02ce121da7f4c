// Runs arbitrary command lines through the whole-file check and the interpreter over a recording
// driver.
#include "base/error.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "exchange/regional_settings.h"
#include "tests/support/recording_driver.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class FuzzSession : public talven::PrinterSession {
public:
    FuzzSession(talven::ProgramState& state, talven::testing::RecordingFactory& factory) : state_(state), factory_(factory) {}
    bool DetectPrinter() override
    {
        state_.PrinterDriver = talven::AutomationObject(factory_.Create("VELDRIX.TALVEN"));
        return true;
    }
    void OpenSalesSession() override { state_.PrinterDriver.Call("InitFP", {"1", "0"}); }
    void OpenReportSession() override { state_.PrinterDriver.Call("InitFP", {"14", "0"}); }
    void RunReport(std::int32_t number) override
    {
        state_.PrinterDriver.Call("ExecProcFP", {"PrintReport", 1, std::to_string(number), talven::Arg::Ref(state_.DriverReply)});
    }

private:
    talven::ProgramState& state_;
    talven::testing::RecordingFactory& factory_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A real FlagFile, so that the first sale line of an input takes the receipt-opening path.
    talven::ProgramState state;
    state.FlagFilePath = "/tmp/talven-fuzz-" + std::to_string(getpid()) + ".fl";
    if (std::FILE* flag = std::fopen(state.FlagFilePath.c_str(), "wb"))
        std::fclose(flag);
    talven::testing::RecordingFactory factory;
    FuzzSession session(state, factory);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::unique_ptr<talven::CommandFileCheck> check = talven::MakeCommandFileCheck(talven::RegionalSettings::Russian());
    std::size_t start = 0;
    std::size_t number = 0;
    bool checked = true;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (checked && end > start) {
            try {
                check->CheckLine(++number, text.substr(start, end - start));
            } catch (const talven::Error&) {
                checked = false;
            }
        }
        try {
            talven::ExecuteCommandLine(state, session, talven::RegionalSettings::Russian(), text.substr(start, end - start));
        } catch (const talven::Error&) {
        }
        start = end + 1;
    }
    if (checked) {
        try {
            check->CheckEnd();
        } catch (const talven::Error&) {
        }
    }
    return 0;
}
