#pragma once

#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "exchange/printer_session.h"
#include "exchange/program_state.h"
#include "exchange/regional_settings.h"
#include "tests/exchange/exchange_test_support.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talven::testing {

// A printer that is always found: DetectPrinter puts a recording driver in place.
class ScriptedPrinter : public PrinterSession {
public:
    explicit ScriptedPrinter(ProgramState& state) : state_(state) {}
    RecordingFactory factory;
    bool deviceFound = true; // false: the probe heard nothing, and stops the batch as it does

    bool DetectPrinter() override
    {
        if (!deviceFound) {
            state_.BatchStop = true;
            return false;
        }
        if (state_.PrinterDriver.Empty())
            state_.PrinterDriver = AutomationObject(factory.Create("VELDRIX.TALVEN"));
        return true;
    }
    void OpenSalesSession() override {}
    void OpenReportSession() override {}
    void RunReport(std::int32_t) override {}

private:
    ProgramState& state_;
};

// As the program runs batches: every line checked before the first one runs.
inline BatchOptions CheckedOptions(const RegionalSettings& regional)
{
    BatchOptions options;
    options.checkCommandFile = [&regional] { return MakeCommandFileCheck(regional); };
    return options;
}

// A fresh exchange folder and profile for every test; Poll runs one tick's poll through the real
// interpreter, noting the lines it runs.
class BatchTest : public ExchangeTest {
protected:
    // The writer's announcement: the CommandFile complete, then the FlagFile.
    void Drop(const std::string& commands) const
    {
        Write(CommandFileName, commands);
        Write(FlagFileName, "");
    }

    void Poll(const std::function<void(const std::string&)>& afterLine = {})
    {
        PollExchangeFolder(
            state, Folder(),
            [&](const std::string& line) {
                ran.push_back(line);
                ExecuteCommandLine(state, printer, regional, line);
                if (afterLine)
                    afterLine(line);
            },
            options);
    }

    // The message of the error the poll raises, empty when it raises none.
    std::string PollError(const std::function<void(const std::string&)>& afterLine = {})
    {
        try {
            Poll(afterLine);
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    std::vector<std::string> DriverCalls() const
    {
        std::vector<std::string> names;
        for (const RecordedCall& call : printer.factory.script->calls)
            names.push_back(call.name == "ExecProcFP" ? call.name + " " + call.args.at(0).text : call.name);
        return names;
    }
    DriverScript& Script() { return *printer.factory.script; }

    ProgramState state;
    ScriptedPrinter printer{state};
    RegionalSettings regional = RegionalSettings::Russian();
    BatchOptions options = CheckedOptions(regional);
    std::vector<std::string> ran;

};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace talven::testing
