#pragma once

#include "exchange/program_state.h"
#include "exchange/regional_settings.h"
#include "base/automation.h"
#include "printer/printer_display.h"
#include "printer/wait_services.h"
#include "printer/driver_printer_session.h"
#include "printer/serial_port.h"
#include "tests/support/temp_folder.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace talven::bench {

using talven::testing::TempFolder;

// A user profile for one run: XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh folder, so the
// virtual printer starts with empty memory and nothing reaches the real profile.
class Profile {
public:
    Profile();
    ~Profile(); // out of line: GCC's -O3 inlining into std::optional<Profile> warns falsely otherwise
    const std::string& Root() const { return folder_.Path(); }
    std::string DataHome() const { return Root() + "/data"; }

private:
    TempFolder folder_;
};

// Command lines as the interpreter receives them (UTF-8); WriteCommandFile stores them in the
// command file's code page.
std::string SaleLine(std::size_t number);
std::string DiscountLine();
std::string PaymentLine();
// One receipt: sales, then a discount and the payment; `lines` counts them all.
std::vector<std::string> ReceiptLines(std::size_t lines);

void WriteCommandFile(const std::string& path, const std::vector<std::string>& lines);
void CreateFlagFile(const std::string& exchangeFolder);
bool FileExists(const std::string& path);

// The folder that holds the bundled virtual printer library of this build.
std::string VirtualPrinterFolder();
std::string VirtualPrinterLibrary();

// The printer session over a device that answers at once and a wait that takes no time: what is
// measured is the interpreter, the session and the driver, not the probe's wait.
class InstantSession {
public:
    explicit InstantSession(DriverFactory& drivers);
    ProgramState& State() { return state_; }
    PrinterSession& Session() { return link_; }
    const RegionalSettings& Regional() const { return regional_; }
    // ExecuteCommandLine with this session.
    void Execute(const std::string& line);

private:
    class QuietWindow : public PrinterDisplay {
    public:
        std::string PortName() override { return "vline0"; }
        void ShowBalloon(const Balloon&) override {}
        void ShowIdentity(IdentityLabel, const std::string&) override {}
    };

    // A device that has a byte waiting as soon as it is open.
    class AnsweringLine : public SerialPort {
    public:
        void SetPort(const std::string& name) override { name_ = name; }
        std::string Port() const override { return name_; }
        bool Open() override;
        bool Close() override;
        bool Connected() const override { return open_; }
        int Read(std::string& text, int count) override;
        void DeliverPending();

    private:
        std::string name_;
        bool open_ = false;
        bool pending_ = false;
    };

    // The probe's cycles without sleeping, on a counter that each cycle moves on by 10 ms, so that
    // the cycles make the whole wait; the pending byte arrives in the first message pass.
    class NoWait : public WaitServices {
    public:
        explicit NoWait(AnsweringLine& line) : line_(line) {}
        void Sleep1ms() override { ticks_ += 10; }
        void ProcessMessages() override { line_.DeliverPending(); }
        std::uint32_t TickCount() override { return ticks_; }

    private:
        AnsweringLine& line_;
        std::uint32_t ticks_ = 0;
    };

    ProgramState state_;
    RegionalSettings regional_ = RegionalSettings::Russian();
    QuietWindow window_;
    AnsweringLine line_;
    NoWait wait_{line_};
    DriverPrinterSession link_;
};

} // namespace talven::bench
