#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talven {

// The labels whose captions the form changes.
enum class FormLabel { Label1, Label5, Label6 };
enum class TextColour { WindowText, Red };

// What the form's rules need of a window: the controls' texts and state, its visibility, and the
// event loop. Each toolkit has one; the rules never see a widget.
class Form1View {
public:
    virtual ~Form1View() = default;

    virtual std::string FolderText() const = 0;             // Edit1
    virtual void SetFolderText(const std::string& text) = 0;
    virtual bool StartHiddenChecked() const = 0;            // CheckBox1
    // Sets the box without raising its click.
    virtual void SetStartHiddenChecked(bool checked) = 0;
    // cbPort: the list replaced with nothing selected, a position (-1 for none), the edit text.
    virtual void SetPortItems(const std::vector<std::string>& items) = 0;
    virtual int PortItemCount() const = 0;
    virtual void SelectPortItem(int index) = 0;
    virtual int SelectedPortItem() const = 0;
    virtual std::string PortText() const = 0;

    virtual std::string Caption(FormLabel label) const = 0;
    virtual void SetCaption(FormLabel label, const std::string& caption) = 0;
    virtual void SetCaptionColour(FormLabel label, TextColour colour) = 0;

    // Restores, shows and brings the window forward.
    virtual void BringForward() = 0;
    virtual void HideWindow() = 0;
    // Closes the window for good: the closing steps have succeeded.
    virtual void CloseWindow() = 0;
    // Runs the work from the event loop, after what is queued now.
    virtual void Post(std::function<void()> work) = 0;
    // Starts Timer1, whose ticks call the form's Timer1Timer.
    virtual void StartTimer(int milliseconds) = 0;
};

} // namespace talven
