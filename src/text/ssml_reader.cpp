// The SSML reader. Not built yet: every text is refused as not SSML.
#include "text/markup_readers.h"

namespace vela {

int32_t ReadSsmlDocument(const char *, uint32_t, const VelaConfig *, TextSegment **ppFirst) {
    if (ppFirst) *ppFirst = nullptr;
    return ERR_MARKUP;
}

}  // namespace vela
