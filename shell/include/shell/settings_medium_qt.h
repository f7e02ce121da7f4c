#pragma once

#include "shell/settings_store.h"

#include <QString>

namespace talven {

// The settings as an INI file through QSettings: the one key is the file
// $XDG_CONFIG_HOME/CoolTrayIcon/TALVEN.ini, its values live in the general section. A QSettings is
// opened and destroyed inside every call, so nothing is cached between accesses.
class QtSettingsMedium : public SettingsMedium {
public:
    QtSettingsMedium();                           // the user's file
    explicit QtSettingsMedium(QString filePath);  // any file (tests)

    const QString& FilePath() const { return filePath_; }

    std::optional<StoredValue> Read(const std::string& key, const std::string& name) override;
    void Write(const std::string& key, const std::string& name, const std::string& text) override;

private:
    bool EnsureFile() const;
    QString filePath_;
};

} // namespace talven
