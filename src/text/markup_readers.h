// Entry points of the two markup readers (SSML documents and Tessel markup).
// Both have the TextReader shape of segment.h; they fail with ERR_MARKUP for
// a text that is not a document of their kind, so that automatic mode falls
// through to the inline tag reader.
#pragma once

#include "text/segment.h"

namespace vela {

int32_t ReadSsmlDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst);
int32_t ReadTesselDocument(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst);

}  // namespace vela
