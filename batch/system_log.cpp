#include "batch/system_log.h"

#include "base/message_text.h"

#include <cstdio>

namespace talven {
namespace {

bool NeedsQuotes(const std::string& value)
{
    if (value.empty())
        return true;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '=' || c == '"')
            return true;
    }
    return false;
}

std::string Quoted(const std::string& value)
{
    std::string quoted = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                quoted += escaped;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + '"';
}

// The texts that come from the writer or the printer, quoted whatever they hold, so that a reader
// finds them the same way in every line.
bool AlwaysQuoted(const char* key)
{
    const std::string name = key;
    return name == "id" || name == "message";
}

} // namespace

std::vector<SystemLogField> SystemLogFields(const BatchRecord& record)
{
    return {
        {"status", StatusName(record.status)},
        {"id", record.id},
        {"documents", std::to_string(record.documents)},
        {"open_document", OpenDocumentText(record)},
        {"line", std::to_string(record.line)},
        {"command_file", record.commandFileHash},
        {"printer_error", std::to_string(record.printerError)},
        {"message", MessageWithFullStop(record.message)},
    };
}

std::string LogfmtLine(const std::vector<SystemLogField>& fields)
{
    std::string line;
    for (const SystemLogField& field : fields) {
        if (!line.empty())
            line += ' ';
        line += field.key;
        line += '=';
        line += AlwaysQuoted(field.key) || NeedsQuotes(field.value) ? Quoted(field.value) : field.value;
    }
    return line;
}

unsigned EventIdOf(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Printed:
        return 1;
    case BatchStatus::Failed:
        return 2;
    case BatchStatus::Stopped:
        return 3;
    case BatchStatus::Interrupted:
        return 5;
    case BatchStatus::Unclaimed:
        return 6;
    case BatchStatus::NotRun:
        break;
    }
    return 4;
}

} // namespace talven
