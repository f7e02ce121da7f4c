// Reads arbitrary bytes as a command file and splits every line into its fields.
#include "exchange/command_file.h"
#include "exchange/command_record.h"
#include "base/error.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/talven-fuzz-" + std::to_string(getpid()) + ".inp";
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    try {
        talven::CommandFile file(path);
        std::string line;
        while (file.ReadLine(line)) {
            talven::CommandRecord record(line);
            for (std::size_t i = 0; i < record.Count(); ++i)
                (void)record.Field(i);
        }
    } catch (const talven::Error&) {
    }
    return 0;
}
