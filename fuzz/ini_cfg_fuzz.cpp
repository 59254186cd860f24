// The INI reader (item look-up, replacement and write-back) and the Vela.cfg
// readers of Vela_Init over one file. Input: key choice byte, size byte,
// then the file.
#include <cstring>
#include <string>

#include "config/ini_file.h"
#include "config/param_source.h"
#include "config/vela_cfg.h"
#include "fuzz_support.h"

using namespace vela;
using namespace vela_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QuietLog();
    Input in(data, size);
    static const char *const kKeys[] = {"LogFileName", "LogLevel", "CodePage", "VoiceID", "LibPath4", "Lang", "x"};
    const char *key = kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
    // The byte gives 1 to 256, so the capacity is never zero and also fits text[300] further down.
    const int32_t cap = 1 + in.Byte();
    const std::string body = in.Rest();
    const std::string path = WriteScratch("Vela.cfg", reinterpret_cast<const uint8_t *>(body.data()), body.size());

    CIniFile ini;
    if (ini.ReadINIT(path.c_str()) == 0) {
        std::string value(static_cast<size_t>(cap), '\0');
        // got goes in as the buffer's capacity and comes back as the length with the terminator
        // counted, so the terminator is expected at got - 1.
        int got = cap;
        if (ini.GetINITItem(kVelaCfgGroup, key, value.data(), &got) == 0) {
            FUZZ_CHECK(got >= 1 && got <= cap);
            FUZZ_CHECK(value[static_cast<size_t>(got) - 1] == '\0');
        }
        if (ini.SetINITItem(kVelaCfgGroup, key, "1", 1) == 0) {
            // The changed INI goes to a second file, so Vela.cfg still holds the input's own bytes
            // for the readers below.
            const std::string out = ScratchDir() + "/written.cfg";
            FUZZ_CHECK(ini.WriteINIT(out.c_str()) == 0);
        }
    }

    ConfigParamSource *raw = nullptr;
    if (vOpenConfigParamSource(CONFIG_SOURCE_INI, path.c_str(), CONFIG_MODE_READ, &raw, 0) == 0) {
        ConfigSourcePtr src(raw);
        int32_t number = 0;
        int32_t numberSize = sizeof number;
        // Nothing is checked after the integer read; it only has to get through whatever text the
        // key holds.
        vGetConfigParam(src.get(), key, CONFIG_PARAM_INT, &number, &numberSize, kVelaCfgGroup, 0);
        char text[300];
        // The capacity passed is cap, not sizeof text, so small buffers are tried too and the
        // terminator must lie within the first cap bytes.
        int32_t textSize = cap;
        if (vGetConfigParam(src.get(), key, CONFIG_PARAM_TEXT, text, &textSize, kVelaCfgGroup, 0) == 0)
            FUZZ_CHECK(strnlen(text, static_cast<size_t>(cap)) < static_cast<size_t>(cap));
    }
    InitSettings settings;
    ReadVelaCfgForInitFrom(path.c_str(), &settings);
    return 0;
}
