#pragma once

#include "exchange/flag_file_watch.h"
#include "shell/form1_rules.h"
#include "shell/form1_view.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSocketNotifier;
class QTimer;

namespace talven {

// The main window Form1 as Qt widgets: a thin view of the form's rules. Building it runs the tray's
// start-up step; errors there leave the constructor.
class TForm1 : public QWidget, public Form1View {
    Q_OBJECT
public:
    explicit TForm1(TForm1Services services, QWidget* parent = nullptr);
    ~TForm1() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button2;
    QComboBox* cbPort;
    QCheckBox* CheckBox1;
    QTimer* Timer1;

    Form1Rules& Rules() { return *rules_; }
    ProgramState& State() { return rules_->State(); }

    std::string FolderText() const override;
    void SetFolderText(const std::string& text) override;
    bool StartHiddenChecked() const override;
    void SetStartHiddenChecked(bool checked) override;
    void SetPortItems(const std::vector<std::string>& items) override;
    int PortItemCount() const override;
    void SelectPortItem(int index) override;
    int SelectedPortItem() const override;
    std::string PortText() const override;
    std::string Caption(FormLabel label) const override;
    void SetCaption(FormLabel label, const std::string& caption) override;
    void SetCaptionColour(FormLabel label, TextColour colour) override;
    void BringForward() override;
    void HideWindow() override;
    void CloseWindow() override;
    void Post(std::function<void()> work) override;
    void StartTimer(int milliseconds) override;

signals:
    // The closing steps succeeded and the window closed: the program ends.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* LabelOf(FormLabel label) const;
    void WatchForTheFlagFile();
    void PlaceClockRow();

    // The labels in the order of Form1Labels.
    static constexpr QLabel* TForm1::*DesignedLabels[] = {&TForm1::Label1, &TForm1::Label3, &TForm1::Label5,
                                                          &TForm1::Label4, &TForm1::Label6, &TForm1::Label2,
                                                          &TForm1::Label7};

    std::unique_ptr<Form1Rules> rules_;
    FlagFileWatch flagWatch_;
    std::unique_ptr<QSocketNotifier> flagNotifier_; // goes before the descriptor it watches
};

} // namespace talven
