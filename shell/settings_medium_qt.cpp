#include "shell/settings_medium_qt.h"

#include "base/error.h"
#include "base/user_folders.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include <sys/stat.h>

namespace talven {
namespace {

// How long a store waits for another program's save of the same file.
constexpr int SaveLockWaitMs = 1000;

// QSettings reads an unquoted value with commas as a list and drops the blanks around each comma.
// Such a value was typed by a person (QSettings quotes the texts it writes), so it is taken back from
// the file as it stands; only when it holds quotes or escapes, whose reading is QSettings' business,
// are the pieces joined again.
QString TypedText(const QString& filePath, const QString& name, const QStringList& pieces)
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool general = true;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u'[')) {
                general = line.compare(u"[General]", Qt::CaseInsensitive) == 0;
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!general || equals < 0 || line.left(equals).trimmed() != name)
                continue;
            const QString value = line.mid(equals + 1).trimmed();
            if (!value.contains(u'"') && !value.contains(u'\\'))
                return value;
            break;
        }
    }
    return pieces.join(u',');
}

StoredValue OtherValue(const QVariant& value)
{
    StoredValue stored{StoredValue::Type::Other, {}};
    if (value.metaType().id() == QMetaType::QByteArray) {
        stored.data = value.toByteArray().toStdString();
    } else if (value.isValid()) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream << value;
        stored.data = bytes.toStdString();
    }
    return stored;
}

// QSettings would wait for ever on a FIFO, reads a folder or a file it may not read as if it were
// empty, and reads a file whole however large: each is refused with a message of its own instead.
// A link is refused too: the file holds the report access code, and a link would carry it, and the
// owner-only mode it is given, to a file of someone else's choosing.
void CheckSettingsFile(const QString& path)
{
    const std::string name = path.toStdString();
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0)
        return;
    if (S_ISLNK(status.st_mode))
        throw Error(FormatMessage("The settings file '%s' is a symbolic link: TALVEN keeps its settings only in a "
                                  "file of its own",
                                  name));
    if (!S_ISREG(status.st_mode))
        throw Error(FormatMessage("The settings file '%s' is not a regular file", name));
    if (static_cast<std::uint64_t>(status.st_size) > MaxSettingsFileBytes)
        throw Error(FormatMessage("The settings file '%s' is larger than the limit of 1 MiB (1048576 bytes)", name));
    if (!QFileInfo(path).isReadable())
        throw Error(FormatMessage("The settings file '%s' cannot be read", name));
}

// Value names are matched without regard to case, as the registry matches them: the name as the file
// spells it, or the name asked for when the file has none such.
QString StoredName(const QSettings& settings, const QString& name)
{
    if (settings.contains(name))
        return name;
    for (const QString& key : settings.childKeys()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return name;
}

// The file holds the report access code: readable and writable by its owner only, whatever mode it
// had before.
void KeepPrivate(const QString& path) { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner); }

} // namespace

QtSettingsMedium::QtSettingsMedium()
    : QtSettingsMedium(QString::fromStdString(UserConfigHome()) + "/CoolTrayIcon/TALVEN.ini")
{
}

QtSettingsMedium::QtSettingsMedium(QString filePath) : filePath_(std::move(filePath)) {}

// The file holds the report access code: it is made readable and writable by its owner only before
// anything is written, and QSettings keeps that mode when it replaces the file on saving.
bool QtSettingsMedium::EnsureFile() const
{
    const QFileInfo info(filePath_);
    if (info.isFile())
        return true;
    if (info.exists() || !QDir().mkpath(info.absolutePath()))
        return false;
    QFile file(filePath_);
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return QFileInfo(filePath_).isFile();
}

// Every setting lives in the one key, so the key path names nothing further here.
std::optional<StoredValue> QtSettingsMedium::Read(const std::string&, const std::string& name)
{
    CheckSettingsFile(filePath_);
    EnsureFile();
    const QSettings settings(filePath_, QSettings::IniFormat);
    const QString key = StoredName(settings, QString::fromStdString(name));
    if (!settings.contains(key))
        return std::nullopt;
    const QVariant value = settings.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return StoredValue{StoredValue::Type::Text, value.toString().toStdString()};
    case QMetaType::QStringList:
        return StoredValue{StoredValue::Type::Text, TypedText(filePath_, key, value.toStringList()).toStdString()};
    default:
        return OtherValue(value);
    }
}

void QtSettingsMedium::Write(const std::string&, const std::string& name, const std::string& text)
{
    CheckSettingsFile(filePath_);
    if (!EnsureFile())
        throw Error(FormatMessage("Failed to create key %s", ""));
    KeepPrivate(filePath_);
    // QSettings waits for ever for its lock file: one that is held for good, or cannot be made or
    // removed, would freeze the program in the middle of a handler. Taking it here first, for a
    // bounded time, turns that into a failed store; it is let go again before QSettings takes it.
    if (!QLockFile(filePath_ + ".lock").tryLock(SaveLockWaitMs))
        throw Error(FormatMessage("Failed to set data for '%s'", name));
    QSettings settings(filePath_, QSettings::IniFormat);
    // Saving rewrites every value; a typed text that QSettings took for a list is saved as the text
    // it is, not as QSettings writes lists.
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        if (value.metaType().id() == QMetaType::QStringList)
            settings.setValue(key, TypedText(filePath_, key, value.toStringList()));
    }
    settings.setValue(StoredName(settings, QString::fromStdString(name)), QString::fromStdString(text));
    // QSettings saves through a temporary file renamed over the old one, so a crash leaves either the
    // old file or the new one.
    settings.sync();
    KeepPrivate(filePath_);
    // A line that is no setting (a note someone typed) leaves QSettings reporting a format error from
    // its reading of the file; the value is stored all the same, so only a refused write fails here.
    if (settings.status() == QSettings::AccessError)
        throw Error(FormatMessage("Failed to set data for '%s'", name));
}

} // namespace talven
