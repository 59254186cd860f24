// The SSML reader: CSaxSsmlHandler run over the conversion's text buffer.
#include <new>

#include "text/markup_readers.h"
#include "text/ssml_handler.h"

namespace vela {

int32_t ReadSsmlDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    *ppFirst = nullptr;
    try {
        CSaxSsmlHandler handler(*config);
        return RunMarkupHandler(handler, buf, len, config->nCodePage, ppFirst);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
}

}  // namespace vela
