#include "shell/error_box_text.h"

#include "base/message_text.h"

namespace talven {

std::string ErrorBoxText(const std::string& message)
{
    return MessageWithFullStop(message);
}

} // namespace talven
