/*
 * Turns an error code into the refusal that the printer's operations throw. ErrorText gives the
 * fixed Russian wording of a code, and Refusal adds the detail known only at the place of failure
 * and the code's number. Refusal only builds and returns the object, so the caller has to write
 * the throw itself.
 */
#include "emulator/printer_error.h"

namespace talven::emulator {

// The switch has no default label, which lets a compiler warn when a new enumerator has no text
// here.
std::string ErrorText(ErrorCode code)
{
    switch (code) {
    case ErrorCode::None: return "Нет ошибки";
    case ErrorCode::NoSession: return "Сеанс работы с принтером не открыт";
    case ErrorCode::UnknownMode: return "Неизвестный режим работы";
    case ErrorCode::AccessDenied: return "Неверный код доступа";
    case ErrorCode::AdministratorOnly: return "Операция доступна только в режиме администратора";
    case ErrorCode::ShiftExpired: return "Смена превысила 24 часа, снимите Z-отчет";
    case ErrorCode::ShiftClosed: return "Смена не открыта";
    case ErrorCode::ClockSetBack: return "Часы принтера переведены назад";
    case ErrorCode::NoReceipt: return "Чек не открыт";
    case ErrorCode::WrongDocument: return "Операция недопустима в этом документе";
    case ErrorCode::NoSales: return "В чеке нет продаж";
    case ErrorCode::PaymentShort: return "Оплата меньше суммы чека";
    case ErrorCode::CardOverpayment: return "Безналичная оплата больше суммы к оплате";
    case ErrorCode::AdjustmentTooLarge: return "Скидка больше суммы чека";
    case ErrorCode::BadName: return "Не указано наименование товара";
    case ErrorCode::BadQuantity: return "Неверное количество";
    case ErrorCode::BadPrice: return "Неверная цена";
    case ErrorCode::BadTaxGroup: return "Неверная налоговая группа";
    case ErrorCode::BadDepartment: return "Неверный номер отдела";
    case ErrorCode::BadAmount: return "Неверная сумма";
    case ErrorCode::BadPaymentType: return "Неверный вид оплаты";
    case ErrorCode::BadAdjustmentKind: return "Неверный вид скидки или надбавки";
    case ErrorCode::BadAdjustmentValue: return "Неверная величина скидки или надбавки";
    case ErrorCode::NotEnoughCash: return "Недостаточно наличных в денежном ящике";
    case ErrorCode::UnknownReport: return "Неизвестный номер отчета";
    case ErrorCode::BadReportRequest: return "Пустой или неверный запрос отчета";
    case ErrorCode::UnknownProcedure: return "Неизвестная процедура";
    case ErrorCode::BadParameterCount: return "Неверное число параметров";
    case ErrorCode::BadParameter: return "Неверный параметр";
    case ErrorCode::InjectedFault: return "Имитированный сбой";
    case ErrorCode::SettingsError: return "Ошибка в настройках виртуального принтера";
    case ErrorCode::RollError: return "Не удалось напечатать документ";
    case ErrorCode::StorageError: return "Ошибка памяти принтера";
    }
    // Reached only by a value outside the listed codes, for example an integer cast to ErrorCode,
    // so the caller still gets a readable text.
    return "Неизвестная ошибка";
}

// The description reads as text, detail, number: BadPaymentType with the detail "7" starts
// "Неверный вид оплаты: 7" and ends with the code in brackets. The raise flag goes into the result
// unchanged; OpenShift passes false for a refusal that has to stay quiet.
PrinterRefusal Refusal(ErrorCode code, const std::string& detail, bool raise)
{
    std::string description = ErrorText(code);
    // Without a detail the colon is left out as well.
    if (!detail.empty())
        description += ": " + detail;
    description += " (ошибка " + std::to_string(static_cast<std::int32_t>(code)) + ")";
    return {code, description, raise};
}

} // namespace talven::emulator
