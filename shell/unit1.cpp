#include "shell/unit1.h"

#include "exchange/conversions.h"
#include "exchange/interpreter.h"
#include "exchange/poller.h"
#include "printer/printer_link.h"
#include "printer/probe.h"
#include "printer/serial_port_qt.h"
#include "shell/program_icon_qt.h"
#include "shell/program_settings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimer>

namespace talven {
namespace {

// cbPort's list lines are 13 pixels high.
class ListLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
    }
};

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// The labels as designed: their texts when created, places and the widths those texts had.
struct LabelDesign {
    const char* name;
    const char* text;
    int left;
    int top;
    int width;
};
constexpr LabelDesign Labels[] = {
    {"Label1", "time_string", 8, 8, 53},
    {"Label3", "Зав №:", 67, 8, 38},
    {"Label5", UnidentifiedFactoryNumber, 111, 8, 71},
    {"Label4", "Модель:", 197, 8, 43},
    {"Label6", UnidentifiedModel, 246, 8, 77},
    {"Label2", "Мониторить директорию:", 28, 37, 133},
    {"Label7", "Мониторить порт:", 68, 64, 93},
};

// The layout is fixed in pixels, so the font is too: Tahoma, 11 pixels (8 points at 96 pixels per
// inch). Where Tahoma is missing, the nearest sans is usually wider; it is narrowed until the texts
// fit the widths they were designed for, or they would run into the fields beside them.
QFont WindowFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    const auto fits = [&font] {
        const QFontMetrics metrics(font);
        for (const LabelDesign& label : Labels) {
            if (metrics.horizontalAdvance(QString::fromUtf8(label.text)) > label.width + 1)
                return false;
        }
        return true;
    };
    for (int stretch = 98; stretch >= 70 && !fits(); stretch -= 2)
        font.setStretch(stretch);
    return font;
}

// Labels size themselves to their text from their designed top-left corner.
QLabel* PlaceLabel(QWidget* parent, const LabelDesign& design)
{
    auto* label = new QLabel(QString::fromUtf8(design.text), parent);
    label->setTextFormat(Qt::PlainText); // captions come from the driver, too: no markup
    label->setObjectName(QString::fromLatin1(design.name));
    label->move(design.left, design.top);
    label->adjustSize();
    return label;
}

void SetCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void SetTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

TForm1::TForm1(TForm1Services services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)),
      port_(std::make_unique<QtSerialPort>())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TALVEN"));
    const QIcon icon = ProgramIcon();
    setWindowIcon(icon);
    setFixedSize(341, 132);
    move(256, 422);
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    QLabel** const labels[] = {&Label1, &Label3, &Label5, &Label4, &Label6, &Label2, &Label7};
    for (std::size_t i = 0; i < std::size(Labels); ++i)
        *labels[i] = PlaceLabel(this, Labels[i]);
    SetTextColour(Label5, Qt::red);
    SetTextColour(Label6, Qt::red);

    Edit1 = Place(new QLineEdit(this), "Edit1", 163, 34, 121, 21);
    Button2 = Place(new QPushButton(QStringLiteral("..."), this), "Button2", 290, 34, 17, 21);
    cbPort = Place(new QComboBox(this), "cbPort", 163, 61, 144, 21);
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->setItemDelegate(new ListLineDelegate(cbPort));
    CheckBox1 = Place(new QCheckBox(QStringLiteral("стартовать в скрытом режиме"), this), "CheckBox1", 8, 102, 175, 17);
    Button1 = Place(new QPushButton(QStringLiteral("Exit"), this), "Button1", 256, 96, 75, 25);
    setTabOrder(Edit1, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, cbPort);

    // Handlers run from the event loop as queued calls, never inside the event that asked for them.
    // Qt fires no timer again while its slot still runs, so a tick that ran the batch inside its own
    // timer event would freeze the clock and the nested polls during a probe's wait; posted, each
    // tick returns at once and the next one arrives during the wait. An error that leaves a
    // handler then crosses no widget's own event handling on its way to the error box.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer, Qt::QueuedConnection);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click, Qt::QueuedConnection);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click, Qt::QueuedConnection);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click, Qt::QueuedConnection);
    services_.tray->OnClick = [this] { QMetaObject::invokeMethod(this, &TForm1::CoolTrayIcon1Click, Qt::QueuedConnection); };

    BComPort1 = port_.get();
    BComPort1->setObjectName(QStringLiteral("BComPort1"));
    BComPort1->OnRxChar = [this](int count) { BComPort1RxChar(state_, *BComPort1, count); };
    link_ = std::make_unique<PrinterLink>(PrinterLinkParts{
        state_, *this, *BComPort1, *services_.wait, *services_.drivers, [this] {
            return ReadSettingString(*services_.settings, SettingsKey, ReportAccessCodeSetting, ReportAccessCodeDefault);
        }});
    Timer1->start();

    CoolTrayIcon1Startup();
    services_.tray->Show(icon, QStringLiteral("monitor"));
}

TForm1::~TForm1() = default;

void TForm1::CoolTrayIcon1Startup()
{
    const bool startHidden = ReadSettingBool(*services_.settings, SettingsKey, StartHiddenSetting, false);
    const std::string folder = ReadSettingString(*services_.settings, SettingsKey, FolderSetting, "");
    Edit1->setText(QString::fromStdString(folder));
    if (CheckBox1->isChecked() != startHidden) {
        {
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(startHidden);
        }
        CheckBox1Click(); // within the start-up, so that its failure ends the start-up too
    }
    // Where the desktop offers no notification area, a hidden window could never be brought back.
    showMainForm_ = !startHidden || !services_.tray->Available();
}

void TForm1::FormCreate()
{
    const std::string stored = ReadSettingString(*services_.settings, SettingsKey, PortNumberSetting, "");
    std::vector<std::string> ports;
    ListSerialPorts(ports, *services_.portSource, services_.collate);
    {
        const QSignalBlocker quiet(cbPort);
        cbPort->clear();
        for (const std::string& port : ports)
            cbPort->addItem(QString::fromStdString(port));
        cbPort->setCurrentIndex(-1);
    }
    SelectPort(stored.empty() ? 0 : StrToInt(stored));
}

void TForm1::SelectPort(int index) { cbPort->setCurrentIndex(index >= 0 && index < cbPort->count() ? index : -1); }

void TForm1::Timer1Timer()
{
    const QTime now = QTime::currentTime();
    SetCaption(Label1, QString::fromStdString(FormatLongTime(now.hour(), now.minute(), now.second(), services_.regional)));
    PollExchangeFolder(state_, Edit1->text().toStdString(),
                       [this](const std::string& line) { ExecuteCommandLine(state_, *link_, services_.regional, line); });
}

void TForm1::CheckBox1Click()
{
    WriteSettingBool(*services_.settings, SettingsKey, StartHiddenSetting, CheckBox1->isChecked());
}

void TForm1::Button1Click() { close(); }

void TForm1::Button2Click()
{
    const std::optional<QString> folder =
        services_.folderChooser->Choose(this, QStringLiteral("Выбор каталога"), Edit1->text());
    if (!folder)
        return;
    Edit1->setText(*folder);
    WriteSettingString(*services_.settings, SettingsKey, FolderSetting, folder->toStdString());
}

void TForm1::FormClose()
{
    WriteSettingString(*services_.settings, SettingsKey, PortNumberSetting, std::to_string(cbPort->currentIndex()));
    if (PrinterIdentifiedDuringRun(Label5->text().toStdString()))
        state_.PrinterDriver.Call("CloseFP");
}

void TForm1::CoolTrayIcon1Click()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Every close request runs the closing steps from the event loop; only when they succeed does the
// window close. A failure leaves it open, and the next request starts again from the first step.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (closeConfirmed_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!closePending_) {
        closePending_ = true;
        QMetaObject::invokeMethod(this, &TForm1::CloseRequested, Qt::QueuedConnection);
    }
}

void TForm1::CloseRequested()
{
    const auto settled = qScopeGuard([this] { closePending_ = false; });
    FormClose();
    closeConfirmed_ = true;
    close();
    emit Closed();
}

// Minimised, the window hides into the tray, leaving only the icon; without a tray it stays a
// minimised window, the only way back to it.
void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        services_.tray->Available())
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

std::string TForm1::PortName() { return cbPort->currentText().toStdString(); }

void TForm1::ShowBalloon(const Balloon& balloon)
{
    services_.tray->ShowMessage(QString::fromStdString(balloon.title).left(63),
                                QString::fromStdString(balloon.text).left(255), balloon.icon, balloon.seconds * 1000);
}

void TForm1::ShowIdentity(IdentityLabel label, const std::string& caption)
{
    QLabel* target = label == IdentityLabel::FactoryNumber ? Label5 : Label6;
    SetCaption(target, QString::fromStdString(caption));
    SetTextColour(target, palette().color(QPalette::WindowText));
}

} // namespace talven
