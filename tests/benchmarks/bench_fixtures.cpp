/*
 * Builds what the benchmarks feed the program and the devices it talks to. Receipts are composed
 * as UTF-8 lines and turned into Windows-1251 when the command file is written. InstantSession
 * answers its own port probe: opening the line marks a byte as pending, the wait's message pass
 * delivers it through OnRxChar, and that handler passes it to BComPort1RxChar with the shared
 * program state.
 */
#include "tests/benchmarks/bench_fixtures.h"

#include "base/error.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "printer/probe.h"
#include "tests/support/windows_1251.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace talven::bench {

namespace {

constexpr const char* BreadName = "Хлеб";
constexpr const char* PieceUnit = "шт";

} // namespace

Profile::Profile() : folder_("talven-bench-profile")
{
    talven::testing::UseProfileIn(Root());
}

Profile::~Profile() = default;

// S;<cashier>;<name>;<quantity>;<price>;<unit>;<tax group>;<department>;<code>
std::string SaleLine(std::size_t number)
{
    // The number is added to a 13-digit base, so lines differ in their code alone: 0 gives
    // 4600000000000 and 997 gives 4600000000997.
    return std::string("S;1;") + BreadName + ";1;1,25;" + PieceUnit + ";1;1;" + std::to_string(4600000000000 + number);
}

std::string DiscountLine() { return "D;1;0;5"; }

std::string PaymentLine() { return "T;1;0;100000"; }

std::vector<std::string> ReceiptLines(std::size_t lines)
{
    std::vector<std::string> receipt;
    // Written as i + 2 < lines because lines - 2 would wrap round for 0 or 1. With 1000 lines it
    // adds 998 sales; below 2 the receipt still has its discount and payment.
    for (std::size_t i = 0; i + 2 < lines; ++i)
        receipt.push_back(SaleLine(i));
    receipt.push_back(DiscountLine());
    receipt.push_back(PaymentLine());
    return receipt;
}

void WriteCommandFile(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        file << testing::ToWindows1251(line) << "\r\n";
    // Flushed before the check, since an error found when the destructor closes the stream would
    // go unreported.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

void CreateFlagFile(const std::string& exchangeFolder)
{
    std::ofstream flag(exchangeFolder + "/" + FlagFileName, std::ios::binary | std::ios::trunc);
    if (!flag)
        throw std::runtime_error("cannot create the flag file in " + exchangeFolder);
}

bool FileExists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string VirtualPrinterFolder() { return TALVEN_VIRTUAL_PRINTER_FOLDER; }

std::string VirtualPrinterLibrary() { return VirtualPrinterFolder() + "/" + DriverProgId + ".so"; }

bool InstantSession::AnsweringLine::Open()
{
    // Only the step from closed to open makes a byte pending; opening an open line adds none.
    if (!open_)
        pending_ = true;
    open_ = true;
    return true;
}

bool InstantSession::AnsweringLine::Close()
{
    open_ = false;
    pending_ = false;
    return true;
}

int InstantSession::AnsweringLine::Read(std::string& text, int count)
{
    text.assign(count > 0 ? 1 : 0, '\x05');
    return static_cast<int>(text.size());
}

void InstantSession::AnsweringLine::DeliverPending()
{
    // Cleared before the call, so a handler that runs another message pass does not get the same
    // byte twice. Without a handler the byte stays pending.
    if (pending_ && OnRxChar) {
        pending_ = false;
        OnRxChar(1);
    }
}

// Only sales run here, so no report session asks for the access code.
InstantSession::InstantSession(DriverFactory& drivers)
    : link_(PrinterSessionParts{state_, window_, line_, wait_, drivers, [] { return std::string(); }})
{
    // The handler keeps this, so the session has to stay at the address where it was built.
    line_.OnRxChar = [this](int count) { BComPort1RxChar(state_, line_, count); };
}

void InstantSession::Execute(const std::string& line) { ExecuteCommandLine(state_, link_, regional_, line); }

} // namespace talven::bench
