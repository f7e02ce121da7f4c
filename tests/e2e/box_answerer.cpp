// Loaded into the program under test with LD_PRELOAD: answers every message box with OK, as a user
// would, after appending its title and text (tab between, one line) to the file named by
// TALVEN_E2E_BOX_LOG. Without it an offscreen program would wait on its first box for ever.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

namespace {

void Note(const QMessageBox& box)
{
    QFile log(qEnvironmentVariable("TALVEN_E2E_BOX_LOG"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write((box.windowTitle() + '\t' + box.text() + '\n').toUtf8());
}

void AnswerBoxes()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box->property("answered").toBool())
            continue;
        box->setProperty("answered", true);
        Note(*box);
        QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
    }
}

void StartAnswering()
{
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, &AnswerBoxes);
    timer->start();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartAnswering)
