#include "base/message_text.h"

#include <cstdlib>

namespace talven {

std::string MessageWithFullStop(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::int32_t PrinterErrorInMessage(const std::string& message)
{
    static const std::string marker = "(ошибка ";
    for (std::size_t at = message.rfind(marker); at != std::string::npos; at = at == 0 ? std::string::npos : message.rfind(marker, at - 1)) {
        const std::size_t start = at + marker.size();
        std::size_t end = start + (start < message.size() && message[start] == '-' ? 1 : 0);
        const std::size_t digits = end;
        while (end < message.size() && end - digits < 10 && message[end] >= '0' && message[end] <= '9')
            ++end;
        if (end > digits && end < message.size() && message[end] == ')') {
            const long long code = std::strtoll(message.substr(start, end - start).c_str(), nullptr, 10);
            if (code >= INT32_MIN && code <= INT32_MAX)
                return static_cast<std::int32_t>(code);
        }
    }
    return 0;
}

} // namespace talven
