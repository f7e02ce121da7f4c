#include "base/error.h"
#include "printer/driver_loader.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace talven {
namespace {

namespace fs = std::filesystem;


std::string CreationError(DriverLoader& loader, const std::string& progId = "VELDRIX.TALVEN")
{
    return testing::ErrorOf([&] { loader.Create(progId); });
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Driver folders of a user profile and of an installation, in a temporary folder of their own.
class DriverLoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        userFolder = root / "data/talven/drivers";
        installFolder = root / "prefix/lib/talven/drivers";
        fs::create_directories(userFolder);
        fs::create_directories(installFolder);
        for (const fs::path& folder : {root / "data", root / "data/talven", userFolder, root / "prefix",
                                       root / "prefix/lib", root / "prefix/lib/talven", installFolder})
            fs::permissions(folder, fs::perms(0755));
        testing::UseProfileIn(root);
        setenv("TALVEN_TEST_DRIVER_JOURNAL", (root / "journal").c_str(), 1);
        for (const char* name : {"TALVEN_TEST_DRIVER_FINDFP", "TALVEN_TEST_DRIVER_NULL_ModelFP",
                                 "TALVEN_TEST_DRIVER_FAIL_ExecProcFP"})
            unsetenv(name);
    }

    fs::path Install(const fs::path& folder, const std::string& library = TALVEN_TEST_DRIVER)
    {
        const fs::path target = folder / "VELDRIX.TALVEN.so";
        fs::copy_file(library, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0644));
        return target;
    }

    fs::path InstallText(const fs::path& folder)
    {
        const fs::path target = folder / "VELDRIX.TALVEN.so";
        std::ofstream(target) << "not a library\n";
        fs::permissions(target, fs::perms(0644));
        return target;
    }

    DriverLoader Loader() { return DriverLoader({userFolder.string(), installFolder.string()}); }

    std::vector<std::string> Journal()
    {
        std::ifstream file(root / "journal");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    testing::TempFolder temp{"talven-loader"};
    fs::path root = temp.Path();
    fs::path userFolder, installFolder;
};

TEST_F(DriverLoaderTest, DefaultFoldersAreTheUsersThenTheInstallations)
{
    EXPECT_EQ(DriverLoader::DefaultFolders("/opt/talven/bin"),
              (std::vector<std::string>{(root / "data/talven/drivers").string(),
                                        "/opt/talven/bin/../lib/talven/drivers"}));
}

TEST_F(DriverLoaderTest, TheFirstFolderHoldingTheLibraryIsUsed)
{
    // A broken library in the user's folder is not passed over for the installation's.
    const fs::path broken = InstallText(userFolder);
    Install(installFolder);
    DriverLoader loader = Loader();
    const std::string message = CreationError(loader);
    EXPECT_NE(message.find(broken.string()), std::string::npos) << message;

    fs::remove(broken);
    EXPECT_NE(loader.Create("VELDRIX.TALVEN"), nullptr);

    InstallText(installFolder);
    Install(userFolder);
    EXPECT_NE(loader.Create("VELDRIX.TALVEN"), nullptr);
}

TEST_F(DriverLoaderTest, ProgIdNamingNoLibraryInTheFoldersIsNotFound)
{
    // What was looked for and where, in the interface's language, then the system's own text.
    DriverLoader loader = DriverLoader({userFolder.string(), (root / "prefix/bin/../lib/talven/drivers").string()});
    EXPECT_EQ(CreationError(loader), "Не найден драйвер кассы \"VELDRIX.TALVEN\": нет файла " +
                                         (userFolder / "VELDRIX.TALVEN.so").string() + " и файла " +
                                         (installFolder / "VELDRIX.TALVEN.so").string() +
                                         " (Invalid class string, ProgID: \"VELDRIX.TALVEN\")");

    Install(userFolder);
    fs::create_directories(userFolder / "sub");
    Install(userFolder / "sub");
    EXPECT_EQ(CreationError(loader, "OTHER.PROGID"),
              "Не найден драйвер кассы \"OTHER.PROGID\": нет файла " + (userFolder / "OTHER.PROGID.so").string() +
                  " и файла " + (installFolder / "OTHER.PROGID.so").string() +
                  " (Invalid class string, ProgID: \"OTHER.PROGID\")");
    // A ProgID that could only name a file outside the driver folders is looked for nowhere.
    for (const std::string progId : {"", ".", "..", "sub/VELDRIX.TALVEN", "../drivers/VELDRIX.TALVEN"}) {
        SCOPED_TRACE(progId);
        EXPECT_EQ(CreationError(loader, progId),
                  "Не найден драйвер кассы \"" + progId + "\" (Invalid class string, ProgID: \"" + progId + "\")");
    }
}

TEST_F(DriverLoaderTest, LibraryThatCannotServeGivesTheLoadersText)
{
    struct Case {
        std::string library;
        std::string part; // expected inside the text
    };
    const fs::path text = root / "text.so";
    std::ofstream(text) << "not a library\n";
    for (const Case& c : std::vector<Case>{{text.string(), (userFolder / "VELDRIX.TALVEN.so").string() + ":"},
                                          {TALVEN_BROKEN_DRIVER_NO_CALL, "talven_driver_call"},
                                          {TALVEN_BROKEN_DRIVER_OLD_ABI, "driver interface version 2, expected 1"}}) {
        SCOPED_TRACE(c.library);
        Install(userFolder, c.library);
        DriverLoader loader = Loader();
        const std::string message = CreationError(loader);
        EXPECT_NE(message.find(c.part), std::string::npos) << message;
        EXPECT_TRUE(EndsWith(message, ", ProgID: \"VELDRIX.TALVEN\"")) << message;
    }

    Install(userFolder, TALVEN_BROKEN_DRIVER_NO_OBJECT);
    DriverLoader loader = Loader();
    EXPECT_EQ(CreationError(loader), "Unspecified error, ProgID: \"VELDRIX.TALVEN\"");
}

// A library installed in the user's folder, then changed by a case into what others could swap.
class UnsafeLibraryTest : public DriverLoaderTest {
protected:
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool loads;
    };

    void ExpectRefusedUnlessSafe(const std::vector<Case>& cases)
    {
        const std::string refused =
            "Драйвер " + library.string() + " доступен для записи другим пользователям, ProgID: \"VELDRIX.TALVEN\"";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (std::string(c.what).find("of another user") != std::string::npos && geteuid() != 0)
                continue; // only root can give a file away
            fs::create_directories(writable);
            fs::permissions(writable, fs::perms(0777));
            fs::create_directories(safe);
            fs::permissions(safe, fs::perms(0755));
            Install(userFolder);
            c.arrange();
            DriverLoader loader = Loader();
            EXPECT_EQ(CreationError(loader), c.loads ? testing::NoError : refused);
            if (fs::is_symlink(userFolder)) {
                fs::remove(userFolder);
                fs::rename(safe / "drivers", userFolder);
            }
            fs::permissions(userFolder, fs::perms(0755));
            fs::permissions(root / "data", fs::perms(0755));
            fs::remove(library);
            fs::remove_all(writable);
            fs::remove_all(safe);
        }
    }

    // The library moves to safe/real.so; where it was, a link to `link` takes its place.
    void MoveBehindLink(const fs::path& link)
    {
        fs::rename(library, safe / "real.so");
        fs::create_symlink(link, library);
    }

    void SetUp() override
    {
        DriverLoaderTest::SetUp();
        library = userFolder / "VELDRIX.TALVEN.so";
    }

    fs::path library;
    fs::path writable = root / "writable";
    fs::path safe = root / "safe";
};

TEST_F(UnsafeLibraryTest, LibraryOthersCanChangeIsRefused)
{
    ExpectRefusedUnlessSafe({
        {"library writable by all", [&] { fs::permissions(library, fs::perms(0666)); }, false},
        {"library writable by its group", [&] { fs::permissions(library, fs::perms(0664)); }, false},
        {"library of another user", [&] { ASSERT_EQ(chown(library.c_str(), 65534, 65534), 0); }, false},
        {"folder writable by all", [&] { fs::permissions(userFolder, fs::perms(0777)); }, false},
        {"folder above writable by all", [&] { fs::permissions(root / "data", fs::perms(0777)); }, false},
        {"sticky folder writable by all", [&] { fs::permissions(userFolder, fs::perms(01777)); }, true},
        {"link to a library in a folder writable by all",
         [&] {
             fs::rename(library, writable / "real.so");
             fs::create_symlink(writable / "real.so", library);
         },
         false},
    });
}

// Whoever may write the folder a link sits in can point the link at code of their own.
TEST_F(UnsafeLibraryTest, LinkOthersCanRepointIsRefused)
{
    ExpectRefusedUnlessSafe({
        {"link in a folder writable by all to a library in a safe folder",
         [&] {
             MoveBehindLink(writable / "link.so");
             fs::create_symlink(safe / "real.so", writable / "link.so");
         },
         false},
        {"link in a folder writable by all, named by a relative link",
         [&] {
             MoveBehindLink(writable / "link.so");
             fs::create_symlink("../safe/real.so", writable / "link.so");
             fs::remove(library);
             fs::create_symlink("../../../writable/link.so", library);
         },
         false},
        {"driver folder reached through a link in a folder writable by all",
         [&] {
             fs::rename(userFolder, safe / "drivers");
             fs::create_symlink(safe / "drivers", writable / "drivers");
             fs::create_symlink(writable / "drivers", userFolder);
         },
         false},
        {"link of another user in a sticky folder writable by all",
         [&] {
             MoveBehindLink(writable / "link.so");
             fs::create_symlink(safe / "real.so", writable / "link.so");
             fs::permissions(writable, fs::perms(01777));
             ASSERT_EQ(lchown((writable / "link.so").c_str(), 65534, 65534), 0);
         },
         false},
        {"links in safe folders to a library in a safe folder",
         [&] {
             MoveBehindLink(safe / "link.so");
             fs::create_symlink("real.so", safe / "link.so");
         },
         true},
    });
}

class DriverObjectTest : public DriverLoaderTest {
protected:
    void SetUp() override
    {
        DriverLoaderTest::SetUp();
        library = Install(userFolder);
        object = Loader().Create("VELDRIX.TALVEN");
    }

    fs::path library;
    std::shared_ptr<DispatchObject> object;
};

TEST_F(DriverObjectTest, CallsReachTheDriverAndResultsComeBack)
{
    setenv("TALVEN_TEST_DRIVER_FINDFP", "3", 1);
    setenv("TALVEN_TEST_DRIVER_NULL_ModelFP", "1", 1);
    std::vector<CallArg> none;
    std::vector<CallArg> one{{ArgKind::Number, 1, {}}};
    std::vector<CallArg> exec{{ArgKind::Text, 0, "PrintReport"},
                              {ArgKind::Number, 1, {}},
                              {ArgKind::Text, 0, "21"},
                              {ArgKind::TextByRef, 0, "до"}};

    EXPECT_EQ(object->Invoke("ShowErr", CallKind::PropertyPut, one), Variant{});
    EXPECT_EQ(object->Invoke("FindFP", CallKind::Method, one), Variant{std::int32_t{3}});
    EXPECT_EQ(object->Invoke("FactoryNumberStr", CallKind::MethodOrGet, none), Variant{std::string("TEST-0001")});
    EXPECT_EQ(object->Invoke("ModelFP", CallKind::MethodOrGet, none), Variant{NullValue{}});
    EXPECT_EQ(object->Invoke("ExecProcFP", CallKind::Method, exec), Variant{});
    EXPECT_EQ(exec[3].text, "ok");
    EXPECT_EQ(exec[2].text, "21");

    EXPECT_EQ(Journal(), (std::vector<std::string>{"1 ShowErr put 1", "1 FindFP method 1", "1 FactoryNumberStr get",
                                                   "1 ModelFP get", "1 ExecProcFP method PrintReport|1|21|до"}));
}

TEST_F(DriverObjectTest, FailedCallsGiveTheirMessageAndLeaveByReferenceTextsAlone)
{
    setenv("TALVEN_TEST_DRIVER_FAIL_ExecProcFP", "Нет бумаги. \r\n", 1);
    struct Case {
        std::string name;
        CallKind kind;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {"ExecProcFP", CallKind::Method, "Нет бумаги"},
             {"PrintCheque", CallKind::Method, "Method 'PrintCheque' not supported by automation object"},
             {"ShowErr", CallKind::Method, "Member not found"},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<CallArg> args{{ArgKind::Number, 1, {}}, {ArgKind::TextByRef, 0, "до"}};
        EXPECT_EQ(testing::ErrorOf([&] { object->Invoke(c.name, c.kind, args); }), c.message);
        EXPECT_EQ(args[1].text, "до");
    }
}

TEST_F(DriverObjectTest, LibraryStaysLoadedWhileAnObjectFromItLives)
{
    auto loaded = [&] {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    };
    std::vector<CallArg> none;
    EXPECT_TRUE(loaded());
    EXPECT_EQ(object->Invoke("CloseFP", CallKind::Method, none), Variant{});

    object.reset();
    EXPECT_FALSE(loaded());
}

} // namespace
} // namespace talven
