// The expat parse driver: encoding choice, offsets mapped back to the raw
// document, attribute value spans found in the start tag's own bytes,
// character runs joined, callbacks that fail or throw stop the parse.
#ifndef XML_DTD
#define XML_DTD  // the entity-amplification limits are declared only with it
#endif
#include "text/xml_parse.h"

#include <expat.h>

#include <cstring>
#include <memory>
#include <new>

#include <vela/vela.h>

#include "text/xml_encoding.h"

namespace vela {
namespace {

// Expat grows an entity's output up to this many bytes before it checks the
// amplification factor.
constexpr unsigned long long kAmplificationThreshold = 1u << 20;
constexpr float kMaxAmplification = 50.0f;
// XML_Parse takes an int length: a larger document goes in pieces.
constexpr uint32_t kParseChunk = 1u << 30;

struct ParserFree {
    void operator()(XML_ParserStruct *p) const { XML_ParserFree(p); }
};

}  // namespace

// Attribute names are never empty: the first two bytes decide before strcmp.
const char *XmlAttributes::Value(const char *qname) const {
    for (const Entry &e : entries_)
        if (e.name[0] == qname[0] && e.name[1] == qname[1] && strcmp(e.name, qname) == 0) return e.value;
    return nullptr;
}

bool XmlAttributes::Span(const char *qname, uint32_t *start, uint32_t *end) const {
    if (!spansFound_) FindSpans();
    for (const Entry &e : entries_) {
        if (e.name[0] != qname[0] || strcmp(e.name, qname) != 0) continue;
        if (!e.spanKnown) return false;
        *start = e.start;
        *end = e.end;
        return true;
    }
    return false;
}

struct XmlParseContext {
    XML_Parser parser = nullptr;
    ParserInput doc;
    XmlDocumentHandler *handler = nullptr;
    XmlAttributes atts;
    bool stopped = false;      // a callback failed
    bool outOfMemory = false;  // a callback threw bad_alloc
    bool runOpen = false;
    uint64_t runStart = 0, runEnd = 0;  // offsets of the pending run in the parser input

    void Stop() {
        stopped = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Runs a callback: a false result or an exception stops the parse.
    template <typename F>
    void Call(F &&f) {
        if (stopped) return;
        try {
            if (!f()) Stop();
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            Stop();
        } catch (...) {
            Stop();
        }
    }

    void FlushRun() {
        if (!runOpen) return;
        runOpen = false;
        const uint32_t a = doc.RawOffset(runStart), b = doc.RawOffset(runEnd);
        Call([&] { return handler->characters(a, b); });
    }

    // The current event's span in the UTF-8 document.
    void EventSpan(uint64_t *from, uint64_t *to) const {
        const XML_Index index = XML_GetCurrentByteIndex(parser);
        const int count = XML_GetCurrentByteCount(parser);
        *from = index > 0 ? static_cast<uint64_t>(index) : 0;
        *to = *from + (count > 0 ? static_cast<uint64_t>(count) : 0);
    }

    // Finds the spans of the specified attributes in the start tag's bytes
    // [from, to) of the parser input, in the order expat lists them. Only
    // ASCII delimiters are looked for, one code unit at a time.
    void ScanAttributeSpans(uint64_t from, uint64_t to, int specified) {
        const auto *d = reinterpret_cast<const unsigned char *>(doc.data());
        if (to > doc.size() || from >= to) return;
        if (doc.UnitBytes() == 1)
            ScanWith(ByteUnits{d}, from, to, specified);
        else
            ScanWith(Utf16Units{d, doc.BigEndian()}, from, to, specified);
    }

    struct ByteUnits {
        static constexpr uint32_t kWidth = 1;
        const unsigned char *d;
        uint32_t operator()(uint64_t p) const { return d[p]; }
    };
    struct Utf16Units {
        static constexpr uint32_t kWidth = 2;
        const unsigned char *d;
        bool bigEndian;
        uint32_t operator()(uint64_t p) const { return bigEndian ? (d[p] << 8) | d[p + 1] : d[p] | (d[p + 1] << 8); }
    };

    template <typename Units>
    void ScanWith(const Units &at, uint64_t from, uint64_t to, int specified) {
        constexpr uint32_t w = Units::kWidth;
        if ((to - from) % w != 0 || at(from) != '<') return;  // not the tag's own text
        auto space = [&](uint64_t p) {
            const uint32_t u = at(p);
            return u == ' ' || u == '\t' || u == '\r' || u == '\n';
        };
        uint64_t p = from + w;
        while (p < to && !space(p) && at(p) != '/' && at(p) != '>') p += w;
        for (int i = 0; i < specified && i < static_cast<int>(atts.entries_.size()); ++i) {
            while (p < to && space(p)) p += w;
            const uint64_t nameStart = p;
            while (p < to && !space(p) && at(p) != '=') p += w;
            const uint64_t nameEnd = p;
            while (p < to && space(p)) p += w;
            if (p >= to || at(p) != '=') return;
            p += w;
            while (p < to && space(p)) p += w;
            if (p >= to || (at(p) != '"' && at(p) != '\'')) return;
            const uint32_t quote = at(p);
            p += w;
            const uint64_t valueStart = p;
            while (p < to && at(p) != quote) p += w;
            if (p >= to) return;
            XmlAttributes::Entry &e = atts.entries_[i];
            if (!SameName(at, e.name, nameStart, nameEnd)) return;
            e.spanKnown = true;
            e.start = doc.RawOffset(valueStart);
            e.end = doc.RawOffset(p);
            p += w;
        }
    }

    // Whether the name written at [from, to) is name (UTF-8): compared unit
    // by unit while both are ASCII; a non-ASCII name is taken as written.
    template <typename Units>
    static bool SameName(const Units &at, const char *name, uint64_t from, uint64_t to) {
        size_t i = 0;
        for (uint64_t p = from; p < to; p += Units::kWidth, ++i) {
            const uint32_t u = at(p);
            const auto n = static_cast<unsigned char>(name[i]);
            if (u >= 0x80 || n >= 0x80) return true;
            if (n != u) return false;  // the name's end (0) differs from every written unit
        }
        return name[i] == 0;
    }

    static void XMLCALL OnStart(void *user, const XML_Char *name, const XML_Char **attrs) {
        auto *c = static_cast<XmlParseContext *>(user);
        c->FlushRun();
        if (c->stopped) return;
        uint64_t from, to;
        c->EventSpan(&from, &to);
        c->Call([&] {
            XmlAttributes &atts = c->atts;
            atts.entries_.clear();
            for (const XML_Char **a = attrs; a[0] && a[1]; a += 2) atts.entries_.push_back({a[0], a[1], false, 0, 0});
            atts.context_ = c;
            atts.tagFrom_ = from;
            atts.tagTo_ = to;
            atts.spansFound_ = false;
            return c->handler->startElement(name, c->atts, c->doc.RawOffset(from), c->doc.RawOffset(to));
        });
    }

    static void XMLCALL OnEnd(void *user, const XML_Char *name) {
        auto *c = static_cast<XmlParseContext *>(user);
        c->FlushRun();
        if (c->stopped) return;
        uint64_t from, to;
        c->EventSpan(&from, &to);
        c->Call([&] { return c->handler->endElement(name, c->doc.RawOffset(from), c->doc.RawOffset(to)); });
    }

    static void XMLCALL OnCharacters(void *user, const XML_Char *, int) {
        auto *c = static_cast<XmlParseContext *>(user);
        if (c->stopped) return;
        uint64_t from, to;
        c->EventSpan(&from, &to);
        if (c->runOpen && from <= c->runEnd) {
            if (to > c->runEnd) c->runEnd = to;
            return;
        }
        c->FlushRun();
        if (from == to) return;  // inside an internal entity: no bytes of its own
        c->runOpen = true;
        c->runStart = from;
        c->runEnd = to;
    }

    // Never loads anything: the reference is skipped.
    static int XMLCALL OnExternalEntity(XML_Parser, const XML_Char *, const XML_Char *, const XML_Char *,
                                        const XML_Char *) {
        return XML_STATUS_OK;
    }
};

void XmlAttributes::FindSpans() const {
    spansFound_ = true;
    if (context_) context_->ScanAttributeSpans(tagFrom_, tagTo_, XML_GetSpecifiedAttributeCount(context_->parser) / 2);
}

int32_t ParseXmlDocument(const char *buf, uint32_t len, int32_t codePage, XmlDocumentHandler &handler) {
    DocumentEncoding enc;
    if (!buf || !DetectDocumentEncoding(buf, len, codePage, &enc)) {
        handler.fatalError();
        return ERR_MARKUP;
    }
    auto ctx = std::unique_ptr<XmlParseContext>(new (std::nothrow) XmlParseContext);
    if (!ctx) return ERR_MEMORY;
    XmlParseContext &c = *ctx;
    c.handler = &handler;
    const int32_t loaded = c.doc.Load(buf, enc);
    if (loaded != ERR_NONE) {
        if (loaded == ERR_MARKUP) handler.fatalError();
        return loaded;
    }

    // The encoding is given, so expat does not follow the declaration again.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreate(c.doc.ExpatEncoding()));
    if (!parser) return ERR_MEMORY;
    c.parser = parser.get();
    XML_SetUserData(c.parser, &c);
    XML_SetElementHandler(c.parser, XmlParseContext::OnStart, XmlParseContext::OnEnd);
    XML_SetCharacterDataHandler(c.parser, XmlParseContext::OnCharacters);
    XML_SetParamEntityParsing(c.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetExternalEntityRefHandler(c.parser, XmlParseContext::OnExternalEntity);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(c.parser, kAmplificationThreshold);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(c.parser, kMaxAmplification);

    bool ok = false;
    try {
        ok = handler.startDocument(buf, enc.codePage);
    } catch (const std::bad_alloc &) {
        return ERR_MEMORY;
    }
    if (!ok) return ERR_MARKUP;

    const char *data = c.doc.data();
    uint32_t left = c.doc.size();
    XML_Status status = XML_STATUS_OK;
    do {
        const uint32_t piece = left < kParseChunk ? left : kParseChunk;
        status = XML_Parse(c.parser, data, static_cast<int>(piece), piece == left);
        data += piece;
        left -= piece;
    } while (status == XML_STATUS_OK && left > 0);
    if (status == XML_STATUS_OK) c.FlushRun();

    if (c.outOfMemory) return ERR_MEMORY;
    if (c.stopped) return ERR_MARKUP;
    if (status != XML_STATUS_OK) {
        if (XML_GetErrorCode(c.parser) == XML_ERROR_NO_MEMORY) return ERR_MEMORY;
        handler.fatalError();
        return ERR_MARKUP;
    }
    c.Call([&] { return handler.endDocument(); });
    if (c.outOfMemory) return ERR_MEMORY;
    return c.stopped ? ERR_MARKUP : ERR_NONE;
}

}  // namespace vela
