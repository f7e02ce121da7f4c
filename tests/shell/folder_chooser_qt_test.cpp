#include "shell/folder_chooser_qt.h"
#include "tests/shell/shell_test_support.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <tuple>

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

// Types the text into the dialog's folder name field key by key and presses its Choose button, as the
// user does.
void TypeAndChoose(QFileDialog* dialog, const QString& text)
{
    auto* nameField = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(nameField, nullptr);
    // The dialog fills the field from the folder list only while the user is not typing in it.
    dialog->activateWindow();
    nameField->setFocus();
    ASSERT_TRUE(testing::WaitUntil([&] { return nameField->hasFocus(); }));
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(nameField, &press);
        QApplication::sendEvent(nameField, &release);
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(buttons, nullptr);
    QPushButton* choose = buttons->button(QDialogButtonBox::Open);
    ASSERT_NE(choose, nullptr);
    choose->click();
}

// A folder typed into the name field is the choice, whatever folder the dialog opened at.
class TypedFolder : public ::testing::TestWithParam<std::tuple<const char*, QString>> {};

TEST_P(TypedFolder, IsTheChosenFolder)
{
    const QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("Обмен"));
    const QString typed = root.path() + "/Обмен";
    SeenDialog seen;
    const auto chosen = ChooseWith(std::get<1>(GetParam()), [&](QFileDialog* dialog) {
        TypeAndChoose(dialog, typed);
        if (dialog->isVisible())
            dialog->reject(); // the dialog refused the typed folder
    }, seen);
    EXPECT_EQ(chosen, typed);
}

INSTANTIATE_TEST_SUITE_P(QtFolderChooserTest, TypedFolder,
    ::testing::Values(std::tuple{"NoStartFolder", QString()}, std::tuple{"MissingStartFolder", QString("/no/such/folder")},
                      std::tuple{"ExistingStartFolder", QDir::tempPath()}),
    [](const auto& param) { return std::string(std::get<0>(param.param)); });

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

TEST(QtFolderChooserTest, FolderGoneToWithoutAStartFolderIsChosen)
{
    const QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("Обмен"));
    SeenDialog seen;
    const auto chosen = ChooseWith(QString(), [&](QFileDialog* dialog) {
        dialog->setDirectory(root.path() + "/Обмен");
        static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
    }, seen);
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
