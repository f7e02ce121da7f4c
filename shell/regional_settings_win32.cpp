/*
 * Reads the separators, patterns and designators of a Windows locale and passes them as UTF-8 to
 * the shared pattern reader. One unreadable item throws and no settings are returned.
 */
#include "shell/regional_settings_win32.h"

#include "base/error.h"
#include "base/wide_text_win32.h"
#include "base/windows_win32.h"
#include "shell/regional_patterns.h"

namespace talven {
namespace {

std::wstring LocaleText(const std::wstring& locale, LCTYPE item)
{
    // An empty name selects the current user's own regional settings.
    const wchar_t* name = locale.empty() ? LOCALE_NAME_USER_DEFAULT : locale.c_str();
    const int size = GetLocaleInfoEx(name, item, nullptr, 0);
    if (size <= 0)
        throw Error("Cannot read the regional settings");
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    GetLocaleInfoEx(name, item, text.data(), size);
    // The reported size counts the closing null: for "." it is 2, and the text is cut back to 1.
    text.resize(static_cast<std::size_t>(size - 1));
    return text;
}

} // namespace

RegionalSettings RegionalSettingsFromLocale(const std::string& localeName)
{
    const std::wstring locale = WideFromUtf8(localeName);
    const auto text = [&locale](LCTYPE item) { return Utf8FromWide(LocaleText(locale, item)); };
    // Windows writes the hours as h or H, the designator as t or tt.
    return RegionalSettingsFromPatterns({text(LOCALE_SDECIMAL), text(LOCALE_SSHORTDATE), text(LOCALE_STIMEFORMAT),
                                         text(LOCALE_S1159), text(LOCALE_S2359), 't'});
}

} // namespace talven
