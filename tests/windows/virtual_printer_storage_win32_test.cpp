/*
 * Checks where the emulated printer keeps its files, and what it answers when that place cannot be
 * created. Each run writes a [Storage] setting into a fresh profile, then loads the driver and
 * works the printer through it. The setting has to be written before the printer is used.
 */
#include "tests/emulator/printer_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace talven::emulator::testing {
namespace {

using Path = std::filesystem::path;

struct Storage {
    const char* what;
    // Functions, not ready strings, because the paths depend on the root of a profile made later,
    // one for each case.
    std::function<std::string(const Profile&)> folderSetting; // [Storage] Folder; none when empty
    std::function<Path(const Profile&)> expected;
};

// The printer's files are reached through W functions: a Windows path, with its drive, backslashes and
// Cyrillic names, must lead to the same folder the user means.
TEST(VirtualPrinterStorageOnWindows, FilesGoWhereTheSettingsSay)
{
    const Storage cases[] = {
        {"none: the local application data", nullptr, [](const Profile& p) { return p.DataFolder(); }},
        {"an absolute path with Cyrillic names",
         [](const Profile& p) { return Utf8(p.Root() / u8"Касса №1" / u8"данные"); },
         [](const Profile& p) { return p.Root() / u8"Касса №1" / u8"данные"; }},
        {"a relative path: beside emulator.ini", [](const Profile&) { return std::string("Касса"); },
         [](const Profile& p) { return p.Root() / "config" / "talven" / u8"Касса"; }},
    };
    for (const Storage& c : cases) {
        SCOPED_TRACE(c.what);
        Profile profile;
        // A nullptr entry makes an empty std::function, so that case writes no Folder setting at
        // all.
        if (c.folderSetting)
            profile.WriteSettings("[Storage]\nFolder=" + c.folderSetting(profile) + "\n");
        {
            // The inner scope destroys the printer, then the library, before the files are read.
            DriverLibrary library;
            Printer p(library);
            p.OpenSales();
        }
        const Path folder = c.expected(profile);
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / "state.sqlite")) << Utf8(folder);
        EXPECT_NE(ReadFile(folder / "roll.txt").find("ОТКРЫТИЕ СМЕНЫ"), std::string::npos) << Utf8(folder);
        EXPECT_EQ(Count(ReadFile(folder / "journal.jsonl"), "\n"), 5) << Utf8(folder);
    }
}

TEST(VirtualPrinterStorageOnWindows, AFolderThatCannotBeMadeIsNamedInTheRefusal)
{
    Profile profile;
    // The temporary stream closes at the end of this statement, leaving a regular file where the
    // setting below needs a parent folder.
    std::ofstream(profile.Root() / u8"занято") << "a file, not a folder";
    const std::string folder = Utf8(profile.Root() / u8"занято" / u8"принтер");
    profile.WriteSettings("[Storage]\nFolder=" + folder + "\n");
    DriverLibrary library;
    Printer p(library);
    const Reply reply = p.Method("FindFP", {1});
    EXPECT_EQ(reply.status, TALVEN_EXCEPTION);
    // The whole configured path must appear, Cyrillic names intact, followed by a colon.
    EXPECT_NE(reply.description.find(folder + ": "), std::string::npos) << reply.description;
    EXPECT_NE(reply.description.find("(ошибка 99)"), std::string::npos) << reply.description;
}

} // namespace
} // namespace talven::emulator::testing
