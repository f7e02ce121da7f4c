#include "shell/folder_chooser_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

namespace talven {

std::optional<std::string> QtFolderChooser::Choose(const std::string& label, const std::string& startText)
{
    const QString startFolder = QString::fromStdString(startText);
    const bool startExists = !startFolder.isEmpty() && QFileInfo(startFolder).isDir();
    // Qt's own dialog rather than the desktop's: only its label and buttons can be set. Its caption
    // stays the toolkit's own; the label stands above the folders.
    QFileDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(label));
    if (auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton")))
        newFolder->hide();
    if (startExists)
        dialog.setDirectory(startFolder);
    // Without a start folder nothing is chosen until the user picks a folder, goes to another or types
    // one into the folder name field.
    bool picked = false;
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [&picked] { picked = true; });
    if (auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(nameField, &QLineEdit::textEdited, &dialog, [&picked] { picked = true; });
    const QString opened = dialog.directory().absolutePath();
    dialog.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (!startExists && !picked && dialog.directory().absolutePath() == opened)
        return std::nullopt;
    return QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst())).toStdString();
}

} // namespace talven
