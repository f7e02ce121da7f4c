#pragma once

#include "printer/serial_port_list.h"
#include "shell/folder_chooser_qt.h"
#include "shell/settings_medium_qt.h"
#include "shell/talven_application.h"
#include "shell/tray_icon_qt.h"
#include "shell/unit1_qt.h"
#include "tests/support/recording_driver.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable failure messages for Qt's texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace talven::testing {

// The program's own application object, which test_main.cpp creates.
inline TalvenApplication& App() { return *static_cast<TalvenApplication*>(QCoreApplication::instance()); }

// A profile of the test's own: XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh temporary folder.
class TempProfile {
public:
    TempProfile() { UseProfileIn(folder_.Path()); }
    QString Root() const { return QString::fromStdString(folder_.Path()); }
    QString Config() const { return Root() + "/config"; }
    QString Data() const { return Root() + "/data"; }
    QString SettingsFile() const { return Config() + "/CoolTrayIcon/TALVEN.ini"; }

    // Writes the settings file as a person or another tool would: raw INI lines.
    void WriteSettingsText(const QByteArray& lines) const
    {
        QDir().mkpath(Config() + "/CoolTrayIcon");
        QFile file(SettingsFile());
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("[General]\n" + lines);
    }
    // What the settings file holds for a name; nothing when absent.
    std::optional<QString> Stored(const QString& name) const
    {
        const QSettings settings(SettingsFile(), QSettings::IniFormat);
        if (!settings.contains(name))
            return std::nullopt;
        return settings.value(name).toString();
    }

private:
    TempFolder folder_{"talven-profile"};
};

class RecordingTray : public TrayIcon {
public:
    struct Message {
        QString title;
        QString text;
        BalloonIcon icon;
        int milliseconds;
    };
    bool available = true;
    std::shared_ptr<int> shown = std::make_shared<int>(0); // outlives the tray
    QString toolTip;
    std::vector<Message> messages;
    std::function<void()> onMessage;

    bool Available() const override { return available; }
    void Show(const std::string& tip) override
    {
        ++*shown;
        toolTip = QString::fromStdString(tip);
    }
    void ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds) override
    {
        messages.push_back({QString::fromStdString(title), QString::fromStdString(text), icon, milliseconds});
        if (onMessage)
            onMessage();
    }
};

class ScriptedChooser : public FolderChooser {
public:
    std::optional<QString> answer;
    std::vector<std::pair<QString, QString>> asked; // label, starting folder

    std::optional<std::string> Choose(const std::string& label, const std::string& startFolder) override
    {
        asked.emplace_back(QString::fromStdString(label), QString::fromStdString(startFolder));
        if (!answer)
            return std::nullopt;
        return answer->toStdString();
    }
};

class ListedPorts : public SerialPortSource {
public:
    std::vector<std::string> system;
    std::vector<std::string> lines;
    std::vector<std::string> SystemPorts() override { return system; }
    std::vector<std::string> VirtualLines() override { return lines; }
};

// The window's parts as a test holds them: real settings file, the rest scripted.
struct WindowParts {
    RecordingTray* tray = nullptr;
    ScriptedChooser* chooser = nullptr;
    ListedPorts* ports = nullptr;
    RecordingFactory* drivers = nullptr;
};

TForm1Services TestServices(const TempProfile& profile, WindowParts& parts,
                            std::unique_ptr<WaitServices> wait = nullptr);

// Watches for the message boxes that open, from inside their own event loops: each one is handed to
// the action (which may look at it, wait for more work and must close it, see Dismiss).
class BoxWatcher {
public:
    explicit BoxWatcher(std::function<void(QMessageBox*)> action);
    ~BoxWatcher();
    std::vector<QString> texts;
    std::vector<QString> titles;

    static std::vector<QMessageBox*> OpenBoxes();
    static void Dismiss(QMessageBox* box);

private:
    QTimer timer_;
};

// A watcher that closes every box at once and remembers it.
inline std::unique_ptr<BoxWatcher> DismissingWatcher()
{
    return std::make_unique<BoxWatcher>([](QMessageBox* box) { BoxWatcher::Dismiss(box); });
}

} // namespace talven::testing
