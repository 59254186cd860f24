// CSaxSsmlHandler: the content handler of the SSML reader. It checks the
// SSML 1.0 content model and required attributes (any violation fails the
// document), turns each element into insert items at its tags, covers the
// markup between text runs with skip items and starts a segment where the
// voice changes.
#pragma once

#include "text/markup_handler.h"

namespace vela {

class CSaxSsmlHandler : public MarkupHandler {
public:
    explicit CSaxSsmlHandler(const VelaConfig &config);

    bool startElement(const char *qname, const XmlAttributes &atts, uint32_t tagStart, uint32_t tagEnd) override;
    bool endElement(const char *qname, uint32_t tagStart, uint32_t tagEnd) override;
    bool characters(uint32_t runStart, uint32_t runEnd) override;

private:
    bool StartStep(int32_t code, const XmlAttributes &atts, uint32_t t, uint32_t u);
    bool EndStep(int32_t code, uint32_t t, uint32_t u);
    bool VoiceStart(const XmlAttributes &atts, uint32_t t, uint32_t u);
    // The attribute's value, or null after the required-attribute error.
    const char *Required(const XmlAttributes &atts, const char *attribute, const char *element);
    void LoggedError(const std::string &message);

    // metadata elements opened inside metadata (ignored like its other content).
    uint32_t nestedMetadata_ = 0;
};

}  // namespace vela
