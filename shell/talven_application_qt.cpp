#include "shell/talven_application.h"

#include "shell/error_box_text.h"

#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace talven {
namespace {

void ShowBox(const std::string& title, const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

TalvenApplication::TalvenApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TalvenApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        EscapedError(error.what());
    } catch (...) {
        // Nothing of ours throws anything else; a foreign exception must not cross the event loop.
        EscapedError("Unknown error");
    }
    return false;
}

void TalvenApplication::EscapedError(const std::string& message)
{
    if (AbortsOnEscapedError) {
        std::fprintf(stderr, "TALVEN: an error escaped a handler: %s\n", message.c_str());
        std::abort();
    }
    ShowErrorBox(message);
}

void TalvenApplication::ShowModalBox(const std::string& title, const std::string& text) { ShowBox(title, text); }

void ShowApplicationErrorBox(const std::string& message)
{
    const std::string text = ErrorBoxText(message);
    WriteErrorLine(text);
    ShowBox("Application Error", text);
}

} // namespace talven
