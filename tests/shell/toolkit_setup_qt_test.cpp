#include "shell/toolkit_setup_qt.h"
#include "tests/shell/shell_test_support.h"

#include <QTranslator>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talven {
namespace {

TEST(ToolkitSetupTest, StandardButtonsSpeakTheUsersLanguage)
{
    QTranslator* translator = LoadToolkitTranslations(testing::App(), QLocale(QLocale::Russian, QLocale::Russia));
    ASSERT_NE(translator, nullptr) << "Qt's Russian translation is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Отмена");
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST(ToolkitSetupTest, KnownHarmlessWarningsAreDroppedOthersStay)
{
    SilenceKnownToolkitWarnings();
    ::testing::internal::CaptureStderr();
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-user'");
    qWarning("QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged(QScreen*)");
    qWarning("This plugin does not support propagateSizeHints()");
    qWarning("a warning of another kind");
    const std::string written = ::testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(written, "a warning of another kind\n");
}

struct DisplayCase {
    const char* platform; // QT_QPA_PLATFORM; nullptr: unset
    const char* x11;      // DISPLAY
    const char* wayland;  // WAYLAND_DISPLAY
    bool missing;
};

void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << (c.platform ? c.platform : "(default)") << " DISPLAY=" << (c.x11 ? c.x11 : "") << " WAYLAND_DISPLAY="
         << (c.wayland ? c.wayland : "");
}

class MissingDisplayTest : public ::testing::TestWithParam<DisplayCase> {
protected:
    ~MissingDisplayTest() override
    {
        for (const auto& [name, value] : before_)
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    void Set(const char* name, const char* value)
    {
        const char* now = std::getenv(name);
        before_.emplace_back(name, now ? std::optional<std::string>(now) : std::nullopt);
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> before_;
};

TEST_P(MissingDisplayTest, TellsWhenThePlatformQtWouldTakeHasNoDisplay)
{
    const DisplayCase& c = GetParam();
    Set("QT_QPA_PLATFORM", c.platform);
    Set("DISPLAY", c.x11);
    Set("WAYLAND_DISPLAY", c.wayland);
    const std::optional<std::string> missing = MissingDisplay();
    EXPECT_EQ(missing.has_value(), c.missing) << missing.value_or("");
}

INSTANTIATE_TEST_SUITE_P(Environments, MissingDisplayTest,
                         ::testing::Values(DisplayCase{nullptr, nullptr, nullptr, true},
                                           DisplayCase{"", "", "", true},
                                           DisplayCase{nullptr, ":1", nullptr, false},
                                           DisplayCase{nullptr, nullptr, "wayland-0", false},
                                           DisplayCase{"xcb", nullptr, "wayland-0", true},
                                           DisplayCase{"wayland", ":1", nullptr, true},
                                           DisplayCase{"offscreen", nullptr, nullptr, false},
                                           DisplayCase{"minimal", nullptr, nullptr, false}));

} // namespace
} // namespace talven
