#include "emulator/virtual_printer.h"

#include "emulator/decimal_text.h"
#include "emulator/ini_file.h"
#include "emulator/journal_writer.h"
#include "emulator/make_folders.h"
#include "emulator/receipt_math.h"
#include "emulator/roll_renderer.h"
#include "emulator/state_store.h"

#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace talven::emulator {

// The printer's state and the open document's heading and figures are read for every operation; the
// document's entries only when it is printed. What the operation adds is written after it, so the
// thousandth line of a receipt costs what the first one did.
struct VirtualPrinter::Work {
    explicit Work(StateStore& memory) : store(memory) {}

    StateStore& store;
    PrinterState state;
    std::optional<ReceiptHead> receipt;
    std::int64_t now = 0;
    std::string printout;
    bool entriesDropped = false; // the document open when the operation began has ended
    std::vector<ReceiptItem> addedItems;
    std::vector<Payment> addedPayments;

    void Add(ReceiptItem item)
    {
        AddToTally(receipt->tally, item);
        addedItems.push_back(std::move(item));
    }
    void Add(const Payment& payment)
    {
        AddToTally(receipt->tally, payment);
        addedPayments.push_back(payment);
    }
    // The open document with every entry, to print it.
    OpenReceipt Whole() const
    {
        OpenReceipt whole = entriesDropped ? OpenReceipt() : store.LoadReceipt(*receipt);
        whole.openedAt = receipt->openedAt;
        whole.cashier = receipt->cashier;
        whole.items.insert(whole.items.end(), addedItems.begin(), addedItems.end());
        whole.payments.insert(whole.payments.end(), addedPayments.begin(), addedPayments.end());
        return whole;
    }
    void Close()
    {
        receipt.reset();
        entriesDropped = true;
        addedItems.clear();
        addedPayments.clear();
    }
    void Save() const
    {
        store.SaveState(state);
        if (entriesDropped)
            store.ClearReceiptEntries();
        store.SaveReceiptHead(receipt);
        for (const ReceiptItem& item : addedItems)
            store.AppendItem(item);
        for (const Payment& payment : addedPayments)
            store.AppendPayment(payment);
    }
};

namespace {

constexpr std::int64_t ShiftLimitSeconds = 24 * 60 * 60;
constexpr int AdministratorMode = 14;
constexpr int LastCashierMode = 13;
constexpr std::int64_t DepartmentCount = 16;
constexpr std::int32_t XReport = 10;
constexpr std::int32_t ZReport = 21;

// Receipts keep the cashier who began them; 0 stands for the administrator.
std::string CashierName(int cashier) { return cashier == 0 ? "Администратор" : "Кассир " + std::to_string(cashier); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool Blank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::int32_t Code(ErrorCode code) { return static_cast<std::int32_t>(code); }

// A small whole number from a text argument: a tax group, a kind, a payment type. Empty gives `empty`.
std::optional<std::int64_t> Choice(const std::string& text, std::optional<std::int64_t> empty = std::nullopt)
{
    if (Blank(text))
        return empty;
    return ParseWholeNumber(text);
}

// The parameter texts of ExecProcFP are comma-separated.
std::vector<std::string> SplitParameters(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

void RequireDocumentForLines(const std::optional<ReceiptHead>& receipt)
{
    if (!receipt)
        throw Refusal(ErrorCode::NoReceipt);
    if (receipt->tally.cashMovements > 0)
        throw Refusal(ErrorCode::WrongDocument, "документ внесения или выплаты");
}

} // namespace

VirtualPrinter::VirtualPrinter()
{
    LoadedSettings loaded = LoadEmulatorSettings();
    settings_ = std::move(loaded.settings);
    if (loaded.failure) {
        setupFailure_ = Refusal(ErrorCode::SettingsError, *loaded.failure);
        return;
    }
    clock_ = PrinterClock(settings_.clockOffsetSeconds);
    try {
        MakeFoldersOf(settings_.statePath);
        store_ = std::make_unique<StateStore>(settings_.statePath);
        objectNumber_ = store_->RegisterObject();
    } catch (const std::runtime_error& e) {
        store_.reset();
        setupFailure_ = Refusal(ErrorCode::StorageError, e.what());
    }
}

VirtualPrinter::~VirtualPrinter() = default;

// Every operation passes here: set-up failures, injected faults, and the last error code.
template <class Body>
auto VirtualPrinter::Run(const std::string& operation, const std::string& procedure, bool resetsError, Body body)
{
    using Result = std::invoke_result_t<Body>;
    auto named = [&](const std::string& key) {
        return EqualsIgnoringCase(key, operation) || (!procedure.empty() && EqualsIgnoringCase(key, procedure));
    };
    if (setupFailure_) {
        lastError_ = Code(setupFailure_->code);
        throw *setupFailure_;
    }
    for (const auto& [name, description] : settings_.faults.exceptionOn) {
        if (named(name)) {
            lastError_ = Code(ErrorCode::InjectedFault);
            throw PrinterRefusal{ErrorCode::InjectedFault, description, true};
        }
    }
    for (const auto& [name, code] : settings_.faults.lastErrorAfter) {
        if (named(name)) {
            lastError_ = code;
            return Result();
        }
    }
    try {
        if constexpr (std::is_void_v<Result>) {
            body();
            if (resetsError)
                lastError_ = 0;
        } else {
            Result result = body();
            if (resetsError)
                lastError_ = 0;
            return result;
        }
    } catch (const PrinterRefusal& refusal) {
        lastError_ = Code(refusal.code);
        if (refusal.raise)
            throw;
        return Result();
    } catch (const std::runtime_error& e) {
        lastError_ = Code(ErrorCode::StorageError);
        throw Refusal(ErrorCode::StorageError, e.what());
    }
    if constexpr (!std::is_void_v<Result>)
        return Result();
}

// Reads the memory, lets the body change it, and keeps the change only when the body succeeds, all
// in one SQLite transaction: a refusal, or a crash in the middle of the call, leaves the memory as
// it was before the call.
// What the body printed reaches the roll after the change is kept.
template <class Body>
std::int64_t VirtualPrinter::Transact(Body body)
{
    Work work(*store_);
    {
        StateStore::Transaction transaction(*store_);
        work.state = store_->LoadState();
        work.receipt = store_->LoadReceiptHead();
        work.now = clock_.NowSeconds();
        body(work);
        work.Save();
        transaction.Commit();
    }
    if (!work.printout.empty()) {
        try {
            AppendToFile(settings_.rollPath, work.printout);
        } catch (const std::runtime_error& e) {
            throw Refusal(ErrorCode::RollError, e.what());
        }
    }
    return work.state.lastDocument;
}

void VirtualPrinter::RequireSession() const
{
    if (role_ == Role::None)
        throw Refusal(ErrorCode::NoSession);
}

void VirtualPrinter::RequireAdministrator() const
{
    RequireSession();
    if (role_ != Role::Administrator)
        throw Refusal(ErrorCode::AdministratorOnly);
}

std::string VirtualPrinter::OperatorName() const { return CashierName(role_ == Role::Administrator ? 0 : cashier_); }

void VirtualPrinter::Print(Work& work, const std::string& document) { work.printout += document; }

std::int32_t VirtualPrinter::FindFP(std::int32_t)
{
    return Run("FindFP", {}, true, [&] { return settings_.faults.findResult.value_or(0); });
}

void VirtualPrinter::InitFP(const std::string& mode, const std::string& code)
{
    Run("InitFP", {}, true, [&] {
        role_ = Role::None;
        const auto number = ParseWholeNumber(mode);
        if (!number || *number < 1 || *number > AdministratorMode)
            throw Refusal(ErrorCode::UnknownMode, Quoted(mode));
        if (*number == AdministratorMode) {
            if (code != settings_.accessCode)
                throw Refusal(ErrorCode::AccessDenied);
            role_ = Role::Administrator;
            cashier_ = 0;
        } else {
            role_ = Role::Cashier;
            cashier_ = static_cast<int>(*number);
        }
    });
}

void VirtualPrinter::SetShowErr(std::int32_t value)
{
    Run("ShowErr", {}, false, [&] { showErr_ = value; });
}

std::int32_t VirtualPrinter::ShowErr()
{
    return Run("ShowErr", {}, false, [&] { return showErr_; });
}

std::string VirtualPrinter::FactoryNumberStr()
{
    return Run("FactoryNumberStr", {}, false, [&] { return settings_.factoryNumber; });
}

std::string VirtualPrinter::ModelFP()
{
    return Run("ModelFP", {}, false, [&] { return settings_.model; });
}

std::int32_t VirtualPrinter::IdLastErr()
{
    return Run("IdLastErr", {}, false, [&] { return lastError_; });
}

void VirtualPrinter::CloseFP()
{
    Run("CloseFP", {}, true, [&] { role_ = Role::None; });
}

std::optional<std::string> VirtualPrinter::ExecProcFP(const std::string& procedure, std::int32_t count,
                                                      const std::string& parameters)
{
    struct Procedure {
        const char* name;
        std::int32_t count;
        void (VirtualPrinter::*run)(Work&, const std::string&);
    };
    static const Procedure Procedures[] = {
        {"SmenBegin", 0, &VirtualPrinter::OpenShift},
        {"BegChk", 0, &VirtualPrinter::BeginReceipt},
        {"EndChk", 0, &VirtualPrinter::EndReceipt},
        {"InOut", 2, &VirtualPrinter::CashMovement},
        {"PrintComment", 1, &VirtualPrinter::Comment},
        {"PrintReport", 1, &VirtualPrinter::PrintReport},
        {"FMReport", 5, &VirtualPrinter::FiscalReport},
    };
    return Run("ExecProcFP", procedure, true, [&] {
        RequireSession();
        for (const Procedure& known : Procedures) {
            if (procedure != known.name)
                continue;
            if (count != known.count)
                throw Refusal(ErrorCode::BadParameterCount, procedure + " ожидает " + std::to_string(known.count) +
                                                                ", получено " + std::to_string(count));
            const std::int64_t document = Transact([&](Work& work) { (this->*known.run)(work, parameters); });
            return std::optional<std::string>(std::to_string(document));
        }
        throw Refusal(ErrorCode::UnknownProcedure, Quoted(procedure));
    });
}

void VirtualPrinter::OpenShift(Work& work, const std::string&)
{
    PrinterState& state = work.state;
    if (state.shiftOpen) {
        if (work.now - state.shiftOpenedAt > ShiftLimitSeconds)
            throw Refusal(ErrorCode::ShiftExpired, "смена " + std::to_string(state.shiftNumber) + " открыта " +
                                                       FormatDateTime(state.shiftOpenedAt), false);
        return;
    }
    state.shiftOpen = true;
    state.shiftNumber += 1;
    state.shiftOpenedAt = work.now;
    state.lastReceipt = 0;
    state.shift = {};
    state.lastDocument += 1;
    Print(work, RenderShiftOpening({settings_.header, settings_.model, settings_.factoryNumber, OperatorName(),
                                    state.lastDocument, work.now},
                                   state.shiftNumber));
}

void VirtualPrinter::AnnulOpenDocument(Work& work)
{
    if (!work.receipt)
        return;
    // A document with nothing on it yet has nothing to annul.
    if (work.receipt->tally.Empty()) {
        work.Close();
        return;
    }
    PrinterState& state = work.state;
    const ReceiptTotals& totals = work.receipt->tally.totals;
    state.lastDocument += 1;
    state.lastReceipt += 1;
    state.shift.annulled += 1;
    state.shift.annulledSum += totals.total;
    Print(work, RenderReceipt({settings_.header, settings_.model, settings_.factoryNumber, CashierName(work.receipt->cashier),
                               state.lastDocument, work.now},
                              work.Whole(), totals, state.shiftNumber, state.lastReceipt, true));
    work.Close();
}

void VirtualPrinter::BeginReceipt(Work& work, const std::string&)
{
    const PrinterState& state = work.state;
    if (!state.shiftOpen)
        throw Refusal(ErrorCode::ShiftClosed);
    if (work.now - state.shiftOpenedAt > ShiftLimitSeconds)
        throw Refusal(ErrorCode::ShiftExpired, "смена " + std::to_string(state.shiftNumber) + " открыта " +
                                                   FormatDateTime(state.shiftOpenedAt));
    AnnulOpenDocument(work);
    ReceiptHead receipt;
    receipt.openedAt = work.now;
    receipt.cashier = role_ == Role::Administrator ? 0 : cashier_;
    work.receipt = receipt;
}

void VirtualPrinter::EndReceipt(Work& work, const std::string&)
{
    if (!work.receipt)
        throw Refusal(ErrorCode::NoReceipt);
    PrinterState& state = work.state;
    const ReceiptTally tally = work.receipt->tally;
    const ReceiptTotals& totals = tally.totals;
    const PrintHeading heading{settings_.header, settings_.model, settings_.factoryNumber,
                               CashierName(work.receipt->cashier), state.lastDocument + 1, work.now};

    if (tally.cashMovements > 0) {
        const OpenReceipt document = work.Whole();
        std::int64_t amount = 0;
        for (const ReceiptItem& item : document.items) {
            if (item.kind == ItemKind::CashMovement)
                amount += item.amount;
        }
        if (state.cash + amount < 0)
            throw Refusal(ErrorCode::NotEnoughCash, "в кассе " + FormatMoney(state.cash));
        state.cash += amount;
        if (amount >= 0) {
            state.shift.cashIn += amount;
            state.shift.cashInCount += 1;
        } else {
            state.shift.cashOut -= amount;
            state.shift.cashOutCount += 1;
        }
        state.lastDocument += 1;
        Print(work, RenderCashMovement(heading, document, amount, state.cash, state.shiftNumber));
        work.Close();
        return;
    }

    if (totals.Due() > 0)
        throw Refusal(ErrorCode::PaymentShort, "итог " + FormatMoney(totals.total) + ", оплачено " + FormatMoney(totals.Paid()));
    if (tally.sales > 0) {
        const std::int64_t cashKept = totals.paidCash - totals.Change();
        for (std::size_t group = 0; group < state.shift.sales.size(); ++group)
            state.shift.sales[group] += totals.byGroup[group];
        state.shift.discounts += totals.discounts;
        state.shift.surcharges += totals.surcharges;
        state.shift.cashPayments += cashKept;
        state.shift.cardPayments += totals.paidCard;
        state.shift.receipts += 1;
        state.grandTotal += totals.total;
        state.cash += cashKept;
    } else {
        state.shift.zeroReceipts += 1;
    }
    state.lastReceipt += 1;
    state.lastDocument += 1;
    Print(work, RenderReceipt(heading, work.Whole(), totals, state.shiftNumber, state.lastReceipt, false));
    work.Close();
}

void VirtualPrinter::CashMovement(Work& work, const std::string& parameters)
{
    const std::size_t comma = parameters.find(',');
    const std::string drawer = parameters.substr(0, comma);
    const std::string amountText = comma == std::string::npos ? std::string() : parameters.substr(comma + 1);
    if (ParseWholeNumber(drawer) != 0)
        throw Refusal(ErrorCode::BadParameter, "денежный ящик " + Quoted(drawer));
    // The amount is in hundredths of the currency unit; a fraction of a hundredth cannot be paid out.
    const auto amount = ParseDecimal(amountText, 0, true);
    if (!amount || *amount == 0 || *amount > MaxAmount || *amount < -MaxAmount)
        throw Refusal(ErrorCode::BadAmount, Quoted(amountText));
    if (!work.receipt)
        throw Refusal(ErrorCode::NoReceipt);
    const ReceiptTally& tally = work.receipt->tally;
    if (tally.sales > 0 || tally.cashMovements > 0 || tally.payments > 0)
        throw Refusal(ErrorCode::WrongDocument, "внесение и выплата оформляются отдельным документом");
    if (work.state.cash + *amount < 0)
        throw Refusal(ErrorCode::NotEnoughCash, "в кассе " + FormatMoney(work.state.cash));
    ReceiptItem item;
    item.kind = ItemKind::CashMovement;
    item.amount = *amount;
    work.Add(item);
}

void VirtualPrinter::Comment(Work& work, const std::string& text)
{
    if (work.receipt) {
        ReceiptItem item;
        item.kind = ItemKind::Comment;
        item.text = text;
        work.Add(item);
        return;
    }
    work.state.lastDocument += 1;
    Print(work, RenderComment({settings_.header, settings_.model, settings_.factoryNumber, OperatorName(),
                               work.state.lastDocument, work.now},
                              text));
}

void VirtualPrinter::PrintReport(Work& work, const std::string& parameters)
{
    const auto number = ParseWholeNumber(parameters);
    if (!number)
        throw Refusal(ErrorCode::BadReportRequest, Quoted(parameters));
    if (*number != XReport && *number != ZReport)
        throw Refusal(ErrorCode::UnknownReport, std::to_string(*number));
    PrinterState& state = work.state;
    if (*number == ZReport) {
        RequireAdministrator();
        if (!state.shiftOpen)
            throw Refusal(ErrorCode::ShiftClosed);
    }
    AnnulOpenDocument(work);
    state.lastDocument += 1;
    const PrintHeading heading{settings_.header, settings_.model, settings_.factoryNumber, OperatorName(),
                               state.lastDocument, work.now};
    if (*number == XReport) {
        Print(work, RenderShiftReport(heading, state, 0));
        return;
    }
    FiscalRecord record;
    record.number = state.shiftNumber;
    record.openedAt = state.shiftOpenedAt;
    record.closedAt = work.now;
    record.day = DayKey(work.now);
    record.totals = state.shift;
    record.grandTotal = state.grandTotal;
    record.document = state.lastDocument;
    work.store.AppendFiscalRecord(record);
    Print(work, RenderShiftReport(heading, state, record.number));
    state.shiftOpen = false;
    state.shift = {};
    state.lastReceipt = 0;
}

// "4,0,0,<from>,<to>" and "2,0,0,<from>,<to>": by shift numbers, full and short;
// "3,<from>,<to>,0,0" and "1,<from>,<to>,0,0": by dates (dd.MM.yyyy), full and short.
void VirtualPrinter::FiscalReport(Work& work, const std::string& parameters)
{
    RequireAdministrator();
    if (Blank(parameters))
        throw Refusal(ErrorCode::BadReportRequest, "параметры не заданы");
    const std::vector<std::string> parts = SplitParameters(parameters);
    auto malformed = [&] { return Refusal(ErrorCode::BadReportRequest, Quoted(parameters)); };
    if (parts.size() != 5)
        throw malformed();
    const auto kind = ParseWholeNumber(parts[0]);
    if (!kind || *kind < 1 || *kind > 4)
        throw malformed();
    const bool byNumber = *kind == 2 || *kind == 4;
    const FiscalReportKind variant = *kind >= 3 ? FiscalReportKind::Full : FiscalReportKind::Short;
    std::vector<FiscalRecord> records;
    std::string range;
    if (byNumber) {
        const auto from = ParseWholeNumber(parts[3]);
        const auto to = ParseWholeNumber(parts[4]);
        if (ParseWholeNumber(parts[1]) != 0 || ParseWholeNumber(parts[2]) != 0 || !from || !to || *from < 0 || *from > *to)
            throw malformed();
        records = work.store.FiscalRecordsByNumber(*from, *to);
        range = "СМЕНЫ С " + std::to_string(*from) + " ПО " + std::to_string(*to);
    } else {
        const auto from = ParseDay(parts[1]);
        const auto to = ParseDay(parts[2]);
        if (!from || !to || from->Key() > to->Key() || ParseWholeNumber(parts[3]) != 0 || ParseWholeNumber(parts[4]) != 0)
            throw malformed();
        records = work.store.FiscalRecordsByDay(from->Key(), to->Key());
        range = "С " + parts[1] + " ПО " + parts[2];
    }
    AnnulOpenDocument(work);
    work.state.lastDocument += 1;
    Print(work, RenderFiscalReport({settings_.header, settings_.model, settings_.factoryNumber, OperatorName(),
                                    work.state.lastDocument, work.now},
                                   variant, range, records));
}

void VirtualPrinter::FullProd(const std::string& code, const std::string& quantity, const std::string& price,
                              const std::string& department, const std::string& taxGroup, const std::string& unit,
                              const std::string& name)
{
    Run("FullProd", {}, true, [&] {
        RequireSession();
        Transact([&](Work& work) {
            RequireDocumentForLines(work.receipt);
            if (work.receipt->tally.payments > 0)
                throw Refusal(ErrorCode::WrongDocument, "оплата чека уже начата");
            if (Blank(name))
                throw Refusal(ErrorCode::BadName);
            const auto q = ParseDecimal(quantity, 3);
            if (!q || *q <= 0)
                throw Refusal(ErrorCode::BadQuantity, Quoted(quantity));
            const auto p = ParseDecimal(price, 2);
            if (!p)
                throw Refusal(ErrorCode::BadPrice, Quoted(price));
            const auto group = Choice(taxGroup, 1);
            if (!group || *group < 1 || *group > TaxGroupCount)
                throw Refusal(ErrorCode::BadTaxGroup, Quoted(taxGroup));
            const auto section = Choice(department, 1);
            if (!section || *section < 1 || *section > DepartmentCount)
                throw Refusal(ErrorCode::BadDepartment, Quoted(department));
            const auto amount = LineAmount(*q, *p);
            if (!amount || work.receipt->tally.totals.total + *amount > MaxAmount)
                throw Refusal(ErrorCode::BadAmount, "сумма чека больше " + FormatMoney(MaxAmount));
            ReceiptItem item;
            item.kind = ItemKind::Sale;
            item.name = name;
            item.code = code;
            item.unit = unit;
            item.quantity = *q;
            item.price = *p;
            item.taxGroup = static_cast<int>(*group);
            item.department = static_cast<int>(*section);
            item.amount = *amount;
            work.Add(std::move(item));
        });
    });
}

void VirtualPrinter::NacSkd(const std::string& kind, const std::string& value, std::int32_t target)
{
    Run("NacSkd", {}, true, [&] {
        RequireSession();
        Transact([&](Work& work) {
            RequireDocumentForLines(work.receipt);
            if (work.receipt->tally.sales == 0)
                throw Refusal(ErrorCode::NoSales);
            if (work.receipt->tally.payments > 0)
                throw Refusal(ErrorCode::WrongDocument, "оплата чека уже начата");
            if (target != 0)
                throw Refusal(ErrorCode::BadParameter, "скидка или надбавка применяется к чеку (0), получено " +
                                                           std::to_string(target));
            const auto k = Choice(kind);
            if (!k || *k < 0 || *k > 3)
                throw Refusal(ErrorCode::BadAdjustmentKind, Quoted(kind));
            const auto adjustment = static_cast<AdjustmentKind>(*k);
            const bool percent = adjustment == AdjustmentKind::DiscountPercent || adjustment == AdjustmentKind::SurchargePercent;
            const bool discount = adjustment == AdjustmentKind::DiscountPercent || adjustment == AdjustmentKind::DiscountAmount;
            const auto v = ParseDecimal(value, 2);
            if (!v || *v <= 0 || *v > (percent ? 10000 : MaxAmount))
                throw Refusal(ErrorCode::BadAdjustmentValue, Quoted(value));
            const std::int64_t total = work.receipt->tally.totals.total;
            const std::int64_t change = percent ? PercentOf(total, *v) : *v;
            if (discount && change > total)
                throw Refusal(ErrorCode::AdjustmentTooLarge, "скидка " + FormatMoney(change) + ", итог " + FormatMoney(total));
            if (!discount && total + change > MaxAmount)
                throw Refusal(ErrorCode::BadAmount, "сумма чека больше " + FormatMoney(MaxAmount));
            ReceiptItem item;
            item.kind = ItemKind::Adjustment;
            item.adjustment = adjustment;
            item.value = *v;
            item.amount = discount ? -change : change;
            work.Add(item);
        });
    });
}

void VirtualPrinter::Oplata(const std::string& type, const std::string& amount)
{
    Run("Oplata", {}, true, [&] {
        RequireSession();
        Transact([&](Work& work) {
            RequireDocumentForLines(work.receipt);
            if (work.receipt->tally.sales == 0)
                throw Refusal(ErrorCode::NoSales);
            const auto t = Choice(type);
            if (!t || *t < 0 || *t > 1)
                throw Refusal(ErrorCode::BadPaymentType, Quoted(type));
            const ReceiptTotals& totals = work.receipt->tally.totals;
            // No amount pays exactly what is still due.
            const auto paid = Blank(amount) ? std::optional<std::int64_t>(totals.Due()) : ParseDecimal(amount, 2);
            if (!paid || *paid > MaxAmount || (*paid <= 0 && !Blank(amount)))
                throw Refusal(ErrorCode::BadAmount, Quoted(amount));
            const auto paymentType = static_cast<PaymentType>(*t);
            if (paymentType == PaymentType::Card && *paid > totals.Due())
                throw Refusal(ErrorCode::CardOverpayment, "к оплате " + FormatMoney(totals.Due()) + ", получено " + FormatMoney(*paid));
            if (*paid > 0)
                work.Add(Payment{paymentType, *paid});
        });
    });
}

} // namespace talven::emulator
