#include "shell/unit1_qt.h"

#include "shell/clock_row.h"
#include "shell/form1_design.h"
#include "shell/program_icon_qt.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSocketNotifier>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <iterator>

namespace talven {
namespace {

// cbPort's list lines are 13 pixels high.
class ListLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), PortListLineHeight};
    }
};

template <typename Widget>
Widget* Place(Widget* widget, const ControlDesign& design)
{
    widget->setObjectName(QString::fromLatin1(design.name));
    widget->setGeometry(design.left, design.top, design.width, design.height);
    return widget;
}

// The layout is fixed in pixels, so the font is too: Tahoma, 11 pixels (8 points at 96 pixels per
// inch). Where Tahoma is missing, the nearest sans is usually wider; it is narrowed until the texts
// fit the widths they were designed for, or they would run into the fields beside them.
QFont WindowFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Form1FontPixels);
    const auto fits = [&font] {
        const QFontMetrics metrics(font);
        for (const ControlDesign& label : Form1Labels) {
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
QLabel* PlaceLabel(QWidget* parent, const ControlDesign& design)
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

// How far a text's ink reaches in a label's font: its advance, or its last glyph past it.
int InkWidth(const QFontMetrics& metrics, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    return std::max(metrics.horizontalAdvance(shown), metrics.boundingRect(shown).right() + 1);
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
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TALVEN"));
    setWindowIcon(ProgramIcon());
    setFixedSize(Form1ClientWidth, Form1ClientHeight);
    move(Form1Left, Form1Top);
    setFont(WindowFont());
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    for (std::size_t i = 0; i < std::size(Form1Labels); ++i)
        this->*DesignedLabels[i] = PlaceLabel(this, Form1Labels[i]);
    SetTextColour(Label5, Qt::red);
    SetTextColour(Label6, Qt::red);

    const auto text = [](const ControlDesign& design) { return QString::fromUtf8(design.text); };
    Edit1 = Place(new QLineEdit(this), Edit1Design);
    Button2 = Place(new QPushButton(text(Button2Design), this), Button2Design);
    cbPort = Place(new QComboBox(this), cbPortDesign);
    cbPort->setEditable(true);
    cbPort->setInsertPolicy(QComboBox::NoInsert);
    cbPort->setItemDelegate(new ListLineDelegate(cbPort));
    CheckBox1 = Place(new QCheckBox(text(CheckBox1Design), this), CheckBox1Design);
    Button1 = Place(new QPushButton(text(Button1Design), this), Button1Design);
    setTabOrder(Edit1, CheckBox1);
    setTabOrder(CheckBox1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, cbPort);

    // Handlers run from the event loop as queued calls, never inside the event that asked for them.
    // Qt fires no timer again while its slot still runs, so a tick that ran the batch inside its own
    // timer event would freeze the clock and the nested polls during a probe's wait; posted, each
    // tick returns at once and the next one arrives during the wait. Each handler's errors go to
    // the error box from Handle, so none crosses Qt's event delivery.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    const auto handle = [this](void (Form1Rules::*handler)()) { return [this, handler] { rules_->Handle(handler); }; };
    connect(Timer1, &QTimer::timeout, this, handle(&Form1Rules::Timer1Timer), Qt::QueuedConnection);
    connect(CheckBox1, &QCheckBox::toggled, this, handle(&Form1Rules::CheckBox1Click), Qt::QueuedConnection);
    connect(Button1, &QPushButton::clicked, this, handle(&Form1Rules::Button1Click), Qt::QueuedConnection);
    connect(Button2, &QPushButton::clicked, this, handle(&Form1Rules::Button2Click), Qt::QueuedConnection);

    rules_ = std::make_unique<Form1Rules>(std::move(services), *this);
    rules_->OnClosed = [this] { emit Closed(); };
    WatchForTheFlagFile();
}

// The FlagFile's arrival runs the tick's poll at once; the tick still polls as before, for the
// folders and the changes the watch does not see. Like the tick, the poll is posted.
void TForm1::WatchForTheFlagFile()
{
    flagWatch_.Watch(FolderText());
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { flagWatch_.Watch(text.toStdString()); });
    connect(Timer1, &QTimer::timeout, this, [this] { flagWatch_.WatchAgainIfMissing(); });
    if (flagWatch_.WaitHandle() < 0)
        return;
    flagNotifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(flagWatch_.WaitHandle()), QSocketNotifier::Read);
    connect(flagNotifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (flagWatch_.TakeArrival())
            Post([this] { rules_->Handle(&Form1Rules::Timer1Timer); });
    });
}

TForm1::~TForm1() = default;

std::string TForm1::FolderText() const { return Edit1->text().toStdString(); }

void TForm1::SetFolderText(const std::string& text) { Edit1->setText(QString::fromStdString(text)); }

bool TForm1::StartHiddenChecked() const { return CheckBox1->isChecked(); }

void TForm1::SetStartHiddenChecked(bool checked)
{
    const QSignalBlocker quiet(CheckBox1);
    CheckBox1->setChecked(checked);
}

void TForm1::SetPortItems(const std::vector<std::string>& items)
{
    const QSignalBlocker quiet(cbPort);
    cbPort->clear();
    for (const std::string& item : items)
        cbPort->addItem(QString::fromStdString(item));
    cbPort->setCurrentIndex(-1);
}

int TForm1::PortItemCount() const { return cbPort->count(); }

void TForm1::SelectPortItem(int index) { cbPort->setCurrentIndex(index); }

int TForm1::SelectedPortItem() const { return cbPort->currentIndex(); }

std::string TForm1::PortText() const { return cbPort->currentText().toStdString(); }

QLabel* TForm1::LabelOf(FormLabel label) const
{
    switch (label) {
    case FormLabel::Label1:
        return Label1;
    case FormLabel::Label5:
        return Label5;
    case FormLabel::Label6:
        break;
    }
    return Label6;
}

std::string TForm1::Caption(FormLabel label) const { return LabelOf(label)->text().toStdString(); }

// The clock holds the widest text of the user's time format, so that no time is clipped and the
// label does not twitch as the time changes; the labels beside it make room for it.
void TForm1::SetCaption(FormLabel label, const std::string& caption)
{
    talven::SetCaption(LabelOf(label), QString::fromStdString(caption));
    if (label == FormLabel::Label1) {
        const QFontMetrics metrics(Label1->font());
        const int widest = WidestClockWidth(rules_->Regional(), [&metrics](const std::string& text) {
            return InkWidth(metrics, text);
        });
        Label1->resize(std::max(Label1->width(), widest), Label1->height());
    }
    PlaceClockRow();
}

void TForm1::PlaceClockRow()
{
    int rowEnd = 0;
    for (std::size_t i = 0; i < std::size(Form1Labels); ++i) {
        if (BesideTheClock(i))
            rowEnd = std::max(rowEnd, Form1Labels[i].left + (this->*DesignedLabels[i])->width());
    }
    const ClockRow row = ClockRowFor(Label1->width(), rowEnd);
    for (std::size_t i = 0; i < std::size(Form1Labels); ++i) {
        if (BesideTheClock(i))
            (this->*DesignedLabels[i])->move(Form1Labels[i].left + row.shift, Form1Labels[i].top);
    }
    setFixedSize(row.clientWidth, Form1ClientHeight);
}

void TForm1::SetCaptionColour(FormLabel label, TextColour colour)
{
    SetTextColour(LabelOf(label), colour == TextColour::Red ? QColor(Qt::red) : palette().color(QPalette::WindowText));
}

void TForm1::BringForward()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TForm1::HideWindow() { hide(); }

void TForm1::CloseWindow() { close(); }

void TForm1::Post(std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); }

void TForm1::StartTimer(int milliseconds)
{
    Timer1->setInterval(milliseconds);
    Timer1->start();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (rules_->CloseQuery())
        event->accept();
    else
        event->ignore();
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        rules_->Handle(&Form1Rules::FormMinimized);
}

} // namespace talven
