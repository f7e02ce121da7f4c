#include "shell/folder_chooser_qt.h"
#include "tests/shell/shell_test_support.h"

#include <QFileDialog>

namespace talven {
namespace {

struct SeenDialog {
    QString title;
    QString directory;
    bool foldersOnly = false;
    bool modal = false;
};

// Answers the folder dialog from inside its own event loop, as the user would.
std::optional<QString> ChooseWith(const QString& startFolder, const std::function<void(QFileDialog*)>& answer,
                                  SeenDialog& seen)
{
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            watcher.stop();
            seen = {dialog->windowTitle(), dialog->directory().absolutePath(),
                    dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly),
                    dialog->windowModality() == Qt::ApplicationModal};
            answer(dialog);
        }
    });
    watcher.start();
    const std::optional<std::string> chosen = QtFolderChooser().Choose("Выбор каталога", startFolder.toStdString());
    if (!chosen)
        return std::nullopt;
    return QString::fromStdString(*chosen);
}

TEST(QtFolderChooserTest, OpensAtTheStartingFolderAndGivesTheChosenPath)
{
    const QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("Обмен"));
    SeenDialog seen;
    const auto chosen = ChooseWith(root.path(), [&](QFileDialog* dialog) {
        dialog->setDirectory(root.path() + "/Обмен/");
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    }, seen);
    EXPECT_EQ(seen.title, "Выбор каталога");
    EXPECT_EQ(seen.directory, root.path());
    EXPECT_TRUE(seen.foldersOnly);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(chosen, root.path() + "/Обмен");
}

TEST(QtFolderChooserTest, RootKeepsItsSlashAndAMissingStartOpensAtHome)
{
    SeenDialog seen;
    const auto chosen = ChooseWith("/no/such/folder", [](QFileDialog* dialog) {
        dialog->setDirectory("/");
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    }, seen);
    EXPECT_EQ(seen.directory, QDir::homePath());
    EXPECT_EQ(chosen, "/");
}

TEST(QtFolderChooserTest, CancelGivesNothing)
{
    SeenDialog seen;
    EXPECT_EQ(ChooseWith("/", [](QFileDialog* dialog) { dialog->reject(); }, seen), std::nullopt);
}

} // namespace
} // namespace talven
