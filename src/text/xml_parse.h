// The parse driver of the markup readers: expat over the document (UTF-8
// and UTF-16 in place, other code pages transcoded, see xml_encoding.h),
// calling a document handler once per start tag, end tag and run of
// character data with byte offsets into the caller's raw document.
//
// Spans. A start tag's span covers the tag from "<" to just past ">". An end
// tag's span covers "</name>". An empty-element tag (<break/>) reports its
// whole span [T, U) to startElement and the empty span [U, U) at its end to
// endElement: the end step sees "an end tag without text of its own", so
// end items that are appended only for a non-empty end span are left out.
// Character data split by expat (entity and character references, buffer
// edges, line ends) is joined into one run while the pieces touch.
// Characters from an internal entity's replacement text are reported at the
// entity reference.
//
// Safety. External entities and the external DTD subset are never fetched;
// an external entity reference is skipped. Expat's entity-amplification
// limit is on, with a low activation threshold, so an entity-expansion
// attack fails early. Offsets handed on are clamped to the document.
#pragma once

#include <cstdint>
#include <vector>

namespace vela {

struct XmlParseContext;

// The attributes of one start tag. Names and values are UTF-8 (values with
// references expanded, as XML reads them).
class XmlAttributes {
public:
    // Value of the attribute, null when absent.
    const char *Value(const char *qname) const;
    // For a present attribute written in the tag: true and the raw byte span
    // [start, end) of its value (between the quotes). False when absent or
    // when the value comes from a DTD default.
    bool Span(const char *qname, uint32_t *start, uint32_t *end) const;

private:
    friend struct XmlParseContext;
    struct Entry {
        const char *name;
        const char *value;
        bool spanKnown;
        uint32_t start, end;
    };
    // Spans are found in the tag's bytes when first asked for: most tags
    // never need them.
    void FindSpans() const;
    mutable std::vector<Entry> entries_;
    XmlParseContext *context_ = nullptr;
    uint64_t tagFrom_ = 0, tagTo_ = 0;
    mutable bool spansFound_ = false;
};

// What the driver calls. A false result stops the parse with failure.
class XmlDocumentHandler {
public:
    virtual ~XmlDocumentHandler() = default;
    // Before the first element: the raw document's start and the code page
    // the document is read in (the encoding actually used).
    virtual bool startDocument(const char *textBase, int32_t codePage) = 0;
    // After the document element ended and the document was read completely.
    virtual bool endDocument() = 0;
    virtual bool startElement(const char *qname, const XmlAttributes &atts, uint32_t tagStart, uint32_t tagEnd) = 0;
    virtual bool endElement(const char *qname, uint32_t tagStart, uint32_t tagEnd) = 0;
    virtual bool characters(uint32_t runStart, uint32_t runEnd) = 0;
    // The document is not well-formed (or not readable in its encoding).
    virtual void fatalError() = 0;
};

// Parses buf[0, len) with the caller's code page as the encoding hint.
// ERR_NONE; ERR_MARKUP for a document that is not well-formed, not readable
// in its encoding, or stopped by a false callback; ERR_MEMORY.
int32_t ParseXmlDocument(const char *buf, uint32_t len, int32_t codePage, XmlDocumentHandler &handler);

}  // namespace vela
