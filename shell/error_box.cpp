#include "shell/error_box.h"

#include "shell/error_box_text.h"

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
        pending_ = text;
        return;
    }
    open_ = true;
    struct Closed {
        bool& open;
        ~Closed() { open = false; }
    } closed{open_};
    ShowModalBox("TALVEN", text);
    while (pending_) {
        const std::string pending = *pending_;
        pending_.reset();
        ShowModalBox("TALVEN", pending);
    }
}

} // namespace talven
