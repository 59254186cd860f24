// The Tessel markup reader: CSaxTesselHandler run over the conversion's text
// buffer.
#include "text/markup_readers.h"
#include "text/tessel_handler.h"

namespace vela {

int32_t ReadTesselDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    return ReadMarkupDocument<CSaxTesselHandler>(buf, len, config, ppFirst);
}

}  // namespace vela
