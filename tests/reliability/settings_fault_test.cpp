// The settings file cannot be written: closing reports it, keeps the window open and loses nothing.
#include "shell/program_settings.h"
#include "shell/program_start.h"
#include "shell/settings_store.h"
#include "tests/reliability/unchangeable_path.h"
#include "tests/reliability/window_support.h"

#include <QComboBox>
#include <QPushButton>

namespace talven::testing {
namespace {

struct Unwritable {
    const char* name;
    bool folder; // the folder refuses the new file (and the lock), not the file itself
};

void PrintTo(const Unwritable& c, std::ostream* os) { *os << c.name; }

class UnwritableSettingsTest : public ::testing::TestWithParam<Unwritable> {};

// One running window is closed twice: first with the path locked, then with it free again. The
// first click must give one message and leave the file byte for byte as it was; the second must
// store the new port and close.
TEST_P(UnwritableSettingsTest, CloseIsRefusedWithTheMessageAndRepeatedOnceWritable)
{
    const TempProfile profile;
    profile.WriteSettingsText("OpenFile0=/srv/exchange\nportNumber=1\n");
    QFile file(profile.SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();
    WindowParts parts;
    const auto boxes = DismissingWatcher();
    const std::unique_ptr<TForm1> form = StartProgram(App(), TestServices(profile, parts));
    ASSERT_NE(form, nullptr);
    bool closed = false;
    QObject::connect(form.get(), &TForm1::Closed, [&] { closed = true; });
    {
        // Taken only after the start, so the refusal comes from the close alone. The lock is held
        // to the end of this block, and the second click relies on it being gone.
        const UnchangeablePath locked((GetParam().folder ? profile.Config() + "/CoolTrayIcon" : profile.SettingsFile()).toStdString());
        // Without a working lock the first close would have nothing to fail on, so the case is
        // skipped.
        if (!locked.Active())
            GTEST_SKIP() << NothingUnchangeable;
        // Index 2 differs from the stored port 1, so the checks can tell a new value from the old
        // one.
        form->cbPort->setCurrentIndex(2);
        form->Button1->click();
        // Waits until the box is gone as well as recorded, so that the second click does not come
        // while it is open.
        ASSERT_TRUE(WaitUntil([&] { return !boxes->texts.empty() && !App().ErrorBoxOpen(); }));
        EXPECT_EQ(boxes->texts, (std::vector<QString>{"Failed to set data for 'portNumber'"}));
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(closed);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), stored);
        file.close();
    }
    form->Button1->click();
    ASSERT_TRUE(WaitUntil([&] { return closed; }));
    EXPECT_EQ(profile.Stored("portNumber"), "2");
    EXPECT_EQ(profile.Stored("OpenFile0"), "/srv/exchange");
    // The list still holds the first close's message, so a size of 1 means the second close raised
    // none.
    EXPECT_EQ(boxes->texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Settings, UnwritableSettingsTest,
                         ::testing::Values(Unwritable{"File", false}, Unwritable{"Folder", true}),
                         [](const ::testing::TestParamInfo<Unwritable>& c) { return std::string(c.param.name); });

// Someone wrote a note into the file while the program ran: the next store is no failure, and every
// setting stays.
TEST(SettingsFileTest, StoreIntoAFileHoldingANoteSucceedsAndKeepsTheOtherValues)
{
    const TempProfile profile;
    profile.WriteSettingsText("a note without an equals sign\nOpenFile0=/srv/exchange\nStartHidden=1\n");
    QtSettingsMedium medium(profile.SettingsFile());
    // Only the three settings are compared afterwards; what becomes of the note itself is not
    // checked.
    EXPECT_NO_THROW(WriteSettingString(medium, SettingsKey, PortNumberSetting, "2"));
    EXPECT_EQ(profile.Stored("portNumber"), "2");
    EXPECT_EQ(profile.Stored("OpenFile0"), "/srv/exchange");
    EXPECT_EQ(profile.Stored("StartHidden"), "1");
}

} // namespace
} // namespace talven::testing
