#include "exchange/command_record.h"

#include "base/error.h"

namespace talven {

CommandRecord::CommandRecord(const std::string& line)
{
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t end = line.find(';', start);
        if (end == std::string::npos) {
            fields_.push_back(line.substr(start));
            break;
        }
        fields_.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

const std::string& CommandRecord::Field(std::size_t index) const
{
    if (index >= fields_.size())
        throw Error(FormatMessage("List index out of bounds (%d)", std::to_string(index)));
    return fields_[index];
}

} // namespace talven
