#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace talven {

// One command line cut at every ";" into fields numbered from 0. An empty last piece is dropped, so
// a trailing ";" adds no field and an empty line has none. Fields are kept verbatim.
class CommandRecord {
public:
    explicit CommandRecord(const std::string& line);

    std::size_t Count() const { return fields_.size(); }
    // Throws "List index out of bounds (%d)" for a field the line does not have.
    const std::string& Field(std::size_t index) const;

private:
    std::vector<std::string> fields_;
};

} // namespace talven
