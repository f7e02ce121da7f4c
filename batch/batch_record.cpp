#include "batch/batch_record.h"

#include "base/local_time.h"
#include "base/message_text.h"

#include <cstdio>
#include <cstdlib>

namespace talven {

namespace {

std::string ShownMessage(const BatchRecord& record)
{
    return OneLine(MessageWithFullStop(record.message));
}


// 2,5,9
std::string LineList(const std::vector<std::size_t>& lines)
{
    std::string list;
    for (const std::size_t line : lines)
        list.append(list.empty() ? "" : ",").append(std::to_string(line));
    return list;
}

} // namespace

const char* OpenDocumentText(const BatchRecord& record)
{
    return record.documentInDoubt ? "unknown" : record.documentOpen ? "yes" : "no";
}

// A control character (a line break, a tab) would end the value or the field.
std::string OneLine(const std::string& text)
{
    std::string line = text;
    for (char& character : line)
        if (static_cast<unsigned char>(character) < 0x20 || character == '\x7F')
            character = ' ';
    return line;
}

const char* StatusName(BatchStatus status)
{
    switch (status) {
    case BatchStatus::Printed:
        return "printed";
    case BatchStatus::Failed:
        return "failed";
    case BatchStatus::Stopped:
        return "stopped";
    case BatchStatus::Interrupted:
        return "interrupted";
    case BatchStatus::Unclaimed:
        return "unclaimed";
    case BatchStatus::NotRun:
        break;
    }
    return "not-run";
}

std::string IsoLocalTime(std::time_t moment)
{
    const LocalTimeParts local = LocalTime(moment);
    const std::tm& t = local.fields;
    const long offsetMinutes = std::labs(local.utcOffsetSeconds) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, local.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60,
                  offsetMinutes % 60);
    return text;
}

std::string ResultFileText(const BatchRecord& record)
{
    const auto entry = [](const char* key, const std::string& value) { return std::string(key) + "=" + value + "\r\n"; };
    return "[Batch]\r\n" + entry("Status", StatusName(record.status)) + entry("Line", std::to_string(record.line)) +
           entry("Message", ShownMessage(record)) + entry("PrinterError", std::to_string(record.printerError)) +
           entry("Started", IsoLocalTime(record.started)) + entry("Finished", IsoLocalTime(record.finished)) +
           entry("CommandFile", record.commandFileHash) + entry("Lines", std::to_string(record.lines)) +
           entry("Documents", std::to_string(record.documents)) + entry("OpenDocument", OpenDocumentText(record)) +
           entry("Id", OneLine(record.id)) + entry("Ignored", LineList(record.ignoredLines));
}

std::string HistoryLine(const BatchRecord& record)
{
    return IsoLocalTime(record.finished) + '\t' + StatusName(record.status) + '\t' + std::to_string(record.line) + '\t' +
           std::to_string(record.lines) + '\t' + std::to_string(record.printerError) + '\t' + record.commandFileHash +
           '\t' + ShownMessage(record) + '\t' + std::to_string(record.documents) + '\t' + OpenDocumentText(record) +
           '\t' + OneLine(record.id) + '\t' + IsoLocalTime(record.started) + '\n';
}

std::string OutcomeKey(const BatchRecord& record)
{
    BatchRecord timeless = record;
    timeless.started = 0;
    timeless.finished = 0;
    return HistoryLine(timeless);
}

} // namespace talven
