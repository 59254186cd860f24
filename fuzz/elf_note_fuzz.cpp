// The engine version note read from an ELF file: the input is the file.
#include <cstring>

#include "fuzz_support.h"
#include "platform/elf_note.h"

using namespace vela;
using namespace vela_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    const std::string path = WriteScratch("engine.so", data, size);
    EngineVersionInfo info;
    if (ReadEngineVersionNote(path.c_str(), &info))
        FUZZ_CHECK(strnlen(info.szCompany, sizeof info.szCompany) < sizeof info.szCompany);
    return 0;
}
