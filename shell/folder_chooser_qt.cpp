#include "shell/folder_chooser_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace talven {

std::optional<std::string> QtFolderChooser::Choose(const std::string& label, const std::string& startText)
{
    const QString startFolder = QString::fromStdString(startText);
    QFileDialog dialog(nullptr, QString::fromStdString(label));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog.setDirectory(QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst())).toStdString();
}

} // namespace talven
