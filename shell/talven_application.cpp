#include "shell/talven_application.h"

#include "shell/error_box_text.h"

#include <QMessageBox>
#include <QScopeGuard>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace talven {
namespace {

// Each shown error also goes to the standard error stream, one line each, for whoever runs the
// program unattended.
void WriteErrorLine(const QString& text)
{
    QString line = text;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    std::fprintf(stderr, "TALVEN error: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

void ShowBox(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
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

void TalvenApplication::ShowErrorBox(const std::string& message)
{
    const QString text = QString::fromStdString(ErrorBoxText(message));
    WriteErrorLine(text);
    if (errorBoxOpen_) {
        pendingMessage_ = text.toStdString();
        return;
    }
    errorBoxOpen_ = true;
    const auto closed = qScopeGuard([this] { errorBoxOpen_ = false; });
    ShowBox(QStringLiteral("TALVEN"), text);
    while (pendingMessage_) {
        const QString pending = QString::fromStdString(*pendingMessage_);
        pendingMessage_.reset();
        ShowBox(QStringLiteral("TALVEN"), pending);
    }
}

void ShowApplicationErrorBox(const std::string& message)
{
    const QString text = QString::fromStdString(ErrorBoxText(message));
    WriteErrorLine(text);
    ShowBox(QStringLiteral("Application Error"), text);
}

} // namespace talven
