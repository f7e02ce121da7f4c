#include "shell/tray_icon_qt.h"

#include "shell/program_icon_qt.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>

namespace talven {

QSystemTrayIcon::MessageIcon BalloonKind(BalloonIcon icon)
{
    return icon == BalloonIcon::Error ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information;
}

QtTrayIcon::QtTrayIcon() : icon_(std::make_unique<QSystemTrayIcon>(QCoreApplication::instance()))
{
    icon_->setObjectName(QStringLiteral("CoolTrayIcon1"));
    // Right clicks and double clicks add nothing; no menu is attached.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && OnClick)
                             OnClick();
                     });
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::Available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayIcon::Show(const std::string& toolTip)
{
    icon_->setIcon(ProgramIcon());
    icon_->setToolTip(QString::fromStdString(toolTip));
    icon_->show();
}

void QtTrayIcon::ShowMessage(const std::string& title, const std::string& text, BalloonIcon icon, int milliseconds)
{
    icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text), BalloonKind(icon), milliseconds);
}

} // namespace talven
