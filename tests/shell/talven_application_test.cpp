#include "base/error.h"
#include "shell/talven_application.h"
#include "tests/shell/shell_test_support.h"

#include <QObject>
#include <QTimer>

namespace talven {
namespace {

using testing::App;
using testing::BoxWatcher;
using testing::WaitUntil;

// A handler's error, handed to the box from the event loop as the form's handlers do.
void PostFailure(QObject* context, const std::string& message)
{
    QMetaObject::invokeMethod(context, [message] { App().ShowErrorBox(message); }, Qt::QueuedConnection);
}

TEST(TalvenApplicationTest, HandlersErrorShowsTheStandardBoxAndTheProgramGoesOn)
{
    QObject context;
    int ticksUnderTheBox = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksUnderTheBox += App().ErrorBoxOpen() ? 1 : 0; });
    ticker.start();
    BoxWatcher watcher([&](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_TRUE(box->isModal());
        // The program goes on under the box.
        if (WaitUntil([&] { return ticksUnderTheBox >= 3; }))
            BoxWatcher::Dismiss(box);
    });
    ::testing::internal::CaptureStderr();
    PostFailure(&context, "'abc' is not a valid integer value");
    ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.empty() && !App().ErrorBoxOpen(); }));
    const std::string errorStream = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(watcher.texts.size(), 1u);
    EXPECT_EQ(watcher.titles[0], "TALVEN");
    EXPECT_EQ(watcher.texts[0], "'abc' is not a valid integer value.");
    EXPECT_NE(errorStream.find("TALVEN error: 'abc' is not a valid integer value.\n"), std::string::npos) << errorStream;
    EXPECT_GE(ticksUnderTheBox, 3);
}

TEST(TalvenApplicationTest, NoSecondBoxWhileOneIsOpen)
{
    QObject context;
    int boxesSeenTogether = 0;
    bool laterWorkDone = false;
    BoxWatcher watcher([&](QMessageBox* box) {
        if (watcher.texts.size() == 1) {
            // Errors that keep coming while the first box is open open none of their own.
            PostFailure(&context, "second");
            PostFailure(&context, "third");
            QMetaObject::invokeMethod(&context, [&] { laterWorkDone = true; }, Qt::QueuedConnection);
            WaitUntil([&] { return laterWorkDone; });
            boxesSeenTogether = static_cast<int>(BoxWatcher::OpenBoxes().size());
        }
        BoxWatcher::Dismiss(box);
    });
    PostFailure(&context, "first");
    ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.empty() && !App().ErrorBoxOpen(); }));
    EXPECT_EQ(boxesSeenTogether, 1);

    // Once the box is closed, every error that came under it shows in turn, then the next error again.
    ASSERT_TRUE(WaitUntil([&] { return watcher.texts.size() == 3 && !App().ErrorBoxOpen(); }));
    PostFailure(&context, "fourth");
    ASSERT_TRUE(WaitUntil([&] { return watcher.texts.size() == 4 && !App().ErrorBoxOpen(); }));
    EXPECT_EQ(watcher.texts, (std::vector<QString>{"first.", "second.", "third.", "fourth."}));
}

// An error repeated at every tick under an open box waits once; a flood of different ones ends in
// one box that counts the rest.
TEST(TalvenApplicationTest, ErrorsUnderABoxWaitOnceEachAndAFloodIsCounted)
{
    QObject context;
    const std::size_t flood = StandardErrorBox::MaxWaitingBoxes + 5;
    bool posted = false;
    BoxWatcher watcher([&](QMessageBox* box) {
        if (watcher.texts.size() == 1) {
            for (int i = 0; i < 3; ++i)
                PostFailure(&context, "again");
            for (std::size_t i = 0; i < flood; ++i)
                PostFailure(&context, "batch " + std::to_string(i));
            QMetaObject::invokeMethod(&context, [&] { posted = true; }, Qt::QueuedConnection);
            WaitUntil([&] { return posted; });
        }
        BoxWatcher::Dismiss(box);
    });
    ::testing::internal::CaptureStderr();
    PostFailure(&context, "first");
    const std::size_t shown = 1 + StandardErrorBox::MaxWaitingBoxes + 1;
    ASSERT_TRUE(WaitUntil([&] { return watcher.texts.size() == shown && !App().ErrorBoxOpen(); }))
        << watcher.texts.size();
    const std::string errorStream = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(watcher.texts[1], "again.");
    EXPECT_EQ(watcher.texts[2], "batch 0.");
    EXPECT_EQ(watcher.texts[shown - 2], QString("batch %1.").arg(StandardErrorBox::MaxWaitingBoxes - 2));
    EXPECT_EQ(watcher.texts.back(), "Ещё сообщений об ошибках, не показанных отдельно: 6.");
    // Every one of them reached the error stream.
    EXPECT_NE(errorStream.find("TALVEN error: batch " + std::to_string(flood - 1) + ".\n"), std::string::npos);
}

TEST(TalvenApplicationTest, ErrorThatEscapesAHandlerIsStillShown)
{
    if (TalvenApplication::AbortsOnEscapedError)
        GTEST_SKIP() << "this build ends the program instead, to find such handlers";
    QObject context;
    BoxWatcher watcher([](QMessageBox* box) { BoxWatcher::Dismiss(box); });
    QMetaObject::invokeMethod(&context, [] { throw Error("escaped"); }, Qt::QueuedConnection);
    ASSERT_TRUE(WaitUntil([&] { return !watcher.texts.empty() && !App().ErrorBoxOpen(); }));
    EXPECT_EQ(watcher.texts, (std::vector<QString>{"escaped."}));
    EXPECT_EQ(watcher.titles, (std::vector<QString>{"TALVEN"}));
}

} // namespace
} // namespace talven
