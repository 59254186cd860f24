// Definition files and the directory scan: a voice directory written from
// the input, then the whole catalogue built from it and cleared. Input:
// resource-language byte, then records of a slot byte (which file, below), a
// 16-bit little-endian length and that many bytes of the file.
#include <string>

#include "catalogue/catalogue.h"
#include "fuzz_support.h"

using namespace vela;
using namespace vela_fuzz;

namespace {

const char *const kSlots[] = {
    "lib/_Define_/languages.lid", "lib/_Define_/domains.did", "lib/_Resource_/1033/l.LID", "lib/_Resource_/1033/d.DID",
    "lib/voices/a.vid",           "lib/voices/b.VID",         "lib/voices/deep/er/c.vid",  "lib/voices/e.tec",
    "lib/voices/f.acc",           "lib/voices/g.vdd",         "lib/voices/sub/h.Vdd",      "lib/_Audio_/x.wav",
};
constexpr size_t kSlotCount = sizeof kSlots / sizeof kSlots[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    Input in(data, size);
    const int32_t lang = (in.Byte() & 1) ? 1033 : 2052;
    RemoveScratch("lib");
    WriteScratch("lib/.keep", nullptr, 0);
    while (!in.Empty()) {
        const char *slot = kSlots[in.Byte() % kSlotCount];
        const std::string body = in.Bytes(in.Word());
        WriteScratch(slot, reinterpret_cast<const uint8_t *>(body.data()), body.size());
    }
    const std::string lib = ScratchDir() + "/lib";
    BuildCatalogue(lib.c_str(), lang);
    Catalogue &cat = TheCatalogue();
    for (const auto &v : cat.voices) FUZZ_CHECK(v != nullptr);
    for (size_t i = 1; i < cat.languages.size(); ++i)
        FUZZ_CHECK(cat.languages[i - 1].nValue <= cat.languages[i].nValue);
    ClearCatalogue();
    return 0;
}
