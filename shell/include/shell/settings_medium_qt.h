#pragma once

#include "shell/settings_store.h"

#include <QString>

#include <cstdint>

namespace talven {

// A settings file holds a handful of short values; one above this is refused, by its size, unread.
inline constexpr std::uint64_t MaxSettingsFileBytes = 1024 * 1024;

// The settings as an INI file through QSettings: the one key is the file
// $XDG_CONFIG_HOME/CoolTrayIcon/TALVEN.ini, its values live in the general section. A QSettings is
// opened and destroyed inside every call, so nothing is cached between accesses. A file that is a
// link, no regular file, unreadable or above MaxSettingsFileBytes is refused with a message.
class QtSettingsMedium : public SettingsMedium {
public:
    QtSettingsMedium();                           // the user's file
    explicit QtSettingsMedium(QString filePath);  // any file (tests)

    const QString& FilePath() const { return filePath_; }

    std::optional<StoredValue> Read(const std::string& key, const std::string& name) override;
    void Write(const std::string& key, const std::string& name, const std::string& text) override;
    std::string Where(const std::string&) const override { return filePath_.toStdString(); }

private:
    bool EnsureFile() const;
    QString filePath_;
};

} // namespace talven
