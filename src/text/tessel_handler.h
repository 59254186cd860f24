// CSaxTesselHandler: the content handler of the Tessel markup reader. SSML's
// elements plus domain, punctuation, backaudio, phrase and word, read
// forgivingly: errors are recorded in the error list (never logged) and
// fail the document only at its root element, before any segment exists.
#pragma once

#include "text/markup_handler.h"

namespace vela {

class CSaxTesselHandler : public MarkupHandler {
public:
    explicit CSaxTesselHandler(const VelaConfig &config);

    bool startElement(const char *qname, const XmlAttributes &atts, uint32_t tagStart, uint32_t tagEnd) override;
    bool endElement(const char *qname, uint32_t tagStart, uint32_t tagEnd) override;
    bool characters(uint32_t runStart, uint32_t runEnd) override;

private:
    bool StartStep(int32_t code, const XmlAttributes &atts, uint32_t t, uint32_t u);
    bool EndStep(int32_t code, uint32_t t, uint32_t u);
    // The attribute's value, or null after recording that it is missing.
    const char *Expected(const XmlAttributes &atts, const char *attribute, const char *element);
};

}  // namespace vela
