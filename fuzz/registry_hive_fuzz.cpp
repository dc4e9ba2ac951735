// Any bytes as the settings file, through the reader the settings store uses; a file it takes
// is written back and must read back as the same hive.
#include "settings/registry_hive_file.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    Hive hive;
    try {
        hive = parseRegFile({reinterpret_cast<const char*>(data), size});
    } catch (const RegFileError& e) {
        if (e.line() < 1)
            __builtin_trap();
        return 0;
    }
    if (!(parseRegFile(formatRegFile(hive)) == hive))
        __builtin_trap();
    return 0;
}
