// The encoding layer and the parse driver of the markup readers: any bytes
// with any code page as the hint. Input: code page byte, then the document.
// Checks that the parser input maps every offset back into the document in
// order, and that every span the driver reports (tags, runs, attribute
// values) lies inside the document, attribute values inside their tag.
#include <string>

#include <vela/vela.h>

#include "fuzz_support.h"
#include "text/xml_encoding.h"
#include "text/xml_parse.h"

using namespace vela;
using namespace vela_fuzz;

namespace {

class SpanChecker : public XmlDocumentHandler {
public:
    explicit SpanChecker(uint32_t len) : len_(len) {}
    bool startDocument(const char *, int32_t codePage) override {
        FUZZ_CHECK(codePage == 65001 || codePage == 1200 || codePage == 1201 || codePage == 1252 || codePage == 936 ||
                   codePage == 950 || codePage == 932 || codePage == 949);
        return true;
    }
    bool endDocument() override { return true; }
    bool startElement(const char *, const XmlAttributes &atts, uint32_t t, uint32_t u) override {
        Span(t, u);
        for (const char *name : {"a", "b", "name", "src", "xml:lang"}) {
            uint32_t s = 0, e = 0;
            if (!atts.Span(name, &s, &e)) continue;
            FUZZ_CHECK(atts.Value(name) != nullptr);
            FUZZ_CHECK(t <= s && s <= e && e <= u);
        }
        return true;
    }
    bool endElement(const char *, uint32_t t, uint32_t u) override {
        Span(t, u);
        return true;
    }
    bool characters(uint32_t a, uint32_t b) override {
        Span(a, b);
        FUZZ_CHECK(a < b);
        return true;
    }
    void fatalError() override {}

private:
    void Span(uint32_t a, uint32_t b) const { FUZZ_CHECK(a <= b && b <= len_); }
    uint32_t len_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in(data, size);
    const int32_t hint = CodePageOf(in.Byte());
    std::string text = in.Rest();
    const auto len = static_cast<uint32_t>(text.size());
    text.append(4, '\0');

    DocumentEncoding enc;
    if (DetectDocumentEncoding(text.data(), len, hint, &enc)) {
        FUZZ_CHECK(enc.length <= len && enc.bomBytes <= enc.length);
        ParserInput doc;
        if (doc.Load(text.data(), enc) == ERR_NONE) {
            uint32_t last = 0;
            for (uint64_t i = 0; i <= doc.size(); ++i) {
                const uint32_t raw = doc.RawOffset(i);
                FUZZ_CHECK(raw >= last && raw <= enc.length);
                last = raw;
            }
            FUZZ_CHECK(doc.RawOffset(doc.size()) == enc.length);
        }
    }
    SpanChecker checker(len);
    ParseXmlDocument(text.data(), len, hint, checker);
    return 0;
}
