#include "shell/folder_chooser_qt.h"
#include "tests/shell/shell_test_support.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

namespace talven {
namespace {

struct SeenDialog {
    QString title;
    QString label;
    QString directory;
    bool foldersOnly = false;
    bool modal = false;
    bool newFolderButton = false;
    bool centred = false; // to within the rounding of odd sizes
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
            const auto* newFolder = dialog->findChild<QToolButton*>("newFolderButton");
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            seen = {dialog->windowTitle(),
                    dialog->labelText(QFileDialog::LookIn),
                    dialog->directory().absolutePath(),
                    dialog->fileMode() == QFileDialog::Directory && dialog->testOption(QFileDialog::ShowDirsOnly),
                    dialog->windowModality() == Qt::ApplicationModal,
                    newFolder && newFolder->isVisible(),
                    (dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 4};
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
    EXPECT_EQ(seen.label, "Выбор каталога");
    EXPECT_NE(seen.title, "Выбор каталога"); // the dialog keeps the toolkit's own caption
    EXPECT_EQ(seen.directory, root.path());
    EXPECT_TRUE(seen.foldersOnly);
    EXPECT_TRUE(seen.modal);
    EXPECT_FALSE(seen.newFolderButton);
    EXPECT_TRUE(seen.centred);
    EXPECT_EQ(chosen, root.path() + "/Обмен");
}

TEST(QtFolderChooserTest, RootKeepsItsSlash)
{
    SeenDialog seen;
    const auto chosen = ChooseWith("/no/such/folder", [](QFileDialog* dialog) {
        dialog->setDirectory("/");
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    }, seen);
    EXPECT_EQ(chosen, "/");
}

TEST(QtFolderChooserTest, MissingStartConfirmedWithoutAChoiceGivesNothing)
{
    SeenDialog seen;
    const auto chosen = ChooseWith("/no/such/folder", [](QFileDialog* dialog) {
        static_cast<QDialog*>(dialog)->accept();
    }, seen);
    EXPECT_NE(seen.directory, "/no/such/folder");
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(QtFolderChooserTest, CancelGivesNothing)
{
    SeenDialog seen;
    EXPECT_EQ(ChooseWith("/", [](QFileDialog* dialog) { dialog->reject(); }, seen), std::nullopt);
}

} // namespace
} // namespace talven
