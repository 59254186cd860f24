// The SSML reader: CSaxSsmlHandler run over the conversion's text buffer.
#include "text/markup_readers.h"
#include "text/ssml_handler.h"

namespace vela {

int32_t ReadSsmlDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    return ReadMarkupDocument<CSaxSsmlHandler>(buf, len, config, ppFirst);
}

}  // namespace vela
