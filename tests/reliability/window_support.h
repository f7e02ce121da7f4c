#pragma once

#include "printer/printer_display.h"
#include "tests/shell/shell_test_support.h"
#include "tests/support/hooked_wait_qt.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace talven::testing {

// The calls a recording driver received, a procedure named after its call ("ExecProcFP BegChk").
std::vector<std::string> CallNames(const DriverScript& script);
long Count(const std::vector<std::string>& names, const std::string& name);

// The writer's side of the exchange: a complete CommandFile renamed into place, then the FlagFile.
void Announce(const QString& folder, const QByteArray& commands);

} // namespace talven::testing
