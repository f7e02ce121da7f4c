#pragma once

namespace talven {

// The values the program keeps under SettingsKey, with the defaults its readers pass.
inline constexpr const char* StartHiddenSetting = "StartHidden";    // "1"/"0"; default no
inline constexpr const char* FolderSetting = "OpenFile0";           // the ExchangeFolder; default empty
inline constexpr const char* PortNumberSetting = "portNumber";      // cbPort's position; default empty
inline constexpr const char* ReportAccessCodeSetting = "ReportAccessCode";
inline constexpr const char* ReportAccessCodeDefault = "740319";
inline constexpr const char* ResultFileSetting = "ResultFile";     // "1"/"0": write Check.out; default no
inline constexpr const char* CommandFileEncodingSetting = "CommandFileEncoding"; // "cp1251" or "utf-8"
inline constexpr const char* CommandFileEncodingDefault = "cp1251";
inline constexpr const char* ProbePortSetting = "ProbePort";       // "1"/"0": listen on the port first; default yes
inline constexpr const char* WriterAccountSetting = "WriterAccount"; // another account whose exchange files run; default none
inline constexpr const char* WriterGroupSetting = "WriterGroup"; // a group that may write the exchange folder; default none

} // namespace talven
