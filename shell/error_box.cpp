#include "shell/error_box.h"

#include "base/error.h"
#include "shell/error_box_text.h"

#include <algorithm>
#include <cstdio>

namespace talven {

void WriteErrorLine(const std::string& text)
{
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    std::fprintf(stderr, "TALVEN error: %s\n", line.c_str());
    std::fflush(stderr);
}

void StandardErrorBox::ShowErrorBox(const std::string& message)
{
    const std::string text = ErrorBoxText(message);
    WriteErrorLine(text);
    if (open_) {
        if (std::find(waiting_.begin(), waiting_.end(), text) != waiting_.end())
            return;
        if (waiting_.size() < MaxWaitingBoxes)
            waiting_.push_back(text);
        else
            ++untold_;
        return;
    }
    open_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{open_};
    ShowModalBox("TALVEN", text);
    while (!waiting_.empty() || untold_ > 0) {
        std::string next;
        if (!waiting_.empty()) {
            next = std::move(waiting_.front());
            waiting_.pop_front();
        } else {
            next = ErrorBoxText(FormatMessage("Ещё сообщений об ошибках, не показанных отдельно: %s",
                                              std::to_string(untold_)));
            untold_ = 0;
        }
        ShowModalBox("TALVEN", next);
    }
}

} // namespace talven
