// The markup parse driver: tag, run and attribute spans as raw byte offsets
// in every code page, the encoding actually used, empty-element spans,
// joined character runs, and the refusals (not well-formed, false callback,
// bytes invalid in the encoding, entity expansion, external entities).
#include <gtest/gtest.h>

#include <sstream>

#include "markup_test_util.h"
#include "text/xml_parse.h"

using namespace vela;
using namespace vela_test;

namespace {

// Records every callback as a line; an attribute's span follows its start
// line as "@name pos end".
class Recorder : public XmlDocumentHandler {
public:
    // failAt counts callbacks from 1. The default -1 can never equal the number of events, so such
    // a recorder accepts every callback.
    explicit Recorder(std::vector<std::string> attrs = {}, int failAt = -1)
        : attrs_(std::move(attrs)), failAt_(failAt) {}
    bool startDocument(const char *, int32_t codePage) override {
        codePage_ = codePage;
        return Log("D " + std::to_string(codePage));
    }
    bool endDocument() override { return Log("Z"); }
    bool startElement(const char *name, const XmlAttributes &atts, uint32_t t, uint32_t u) override {
        std::ostringstream s;
        s << "S " << name << " " << t << " " << u;
        // Attributes are written in the order of attrs_, not of the tag: for a tag with y before
        // x, a recorder asked for x and y writes x first. An absent attribute adds nothing to the
        // line.
        for (const std::string &a : attrs_) {
            uint32_t p = 0, e = 0;
            if (atts.Span(a.c_str(), &p, &e)) s << " @" << a << " " << p << " " << e;
            if (const char *v = atts.Value(a.c_str())) s << " =" << v;
        }
        return Log(s.str());
    }
    bool endElement(const char *name, uint32_t t, uint32_t u) override {
        return Log("E " + std::string(name) + " " + std::to_string(t) + " " + std::to_string(u));
    }
    bool characters(uint32_t a, uint32_t b) override { return Log("C " + std::to_string(a) + " " + std::to_string(b)); }
    // Writes straight to events, because this callback has no result with which it could stop the
    // parse.
    void fatalError() override { events.push_back("F"); }

    std::vector<std::string> events;
    int32_t codePage_ = 0;

private:
    bool Log(const std::string &line) {
        events.push_back(line);
        // The line is stored before the decision, so the refused callback is itself in events, and
        // the size equals failAt at that moment.
        return static_cast<int>(events.size()) != failAt_;
    }
    std::vector<std::string> attrs_;
    int failAt_;
};

int32_t Parse(const std::string &bytes, int32_t cp, Recorder &r) {
    const std::string text = Padded(bytes);
    // The length leaves out what Padded adds, and text has to outlive the call because the parser
    // reads from its buffer.
    return ParseXmlDocument(text.data(), static_cast<uint32_t>(bytes.size()), cp, r);
}

using Lines = std::vector<std::string>;

TEST(XmlParse, TagsRunsAndAttributesHaveTheirRawSpans) {
    const std::string doc = "<a x=\"1\"><b/>hi&amp;t<![CDATA[z]]><!--c--><c y='v' x = \"22\"></c></a>";
    Recorder r({"x", "y"});
    ASSERT_EQ(Parse(doc, 65001, r), ERR_NONE);
    // The comment at 34 to 42 leaves no line. CDATA content is a run of its own: the text run ends
    // at 21, the 9-byte opening marker fills 21 to 30, and z is 30 to 31.
    const Lines expected = {
        "D 65001",
        "S a 0 9 @x 6 7 =1",
        "S b 9 13",   // the empty-element tag: whole span at the start ...
        "E b 13 13",  // ... and an empty span at its end
        "C 13 21",    // "hi", "&amp;" and "t" joined into one run
        "C 30 31",    // CDATA content: its markers are not text
        "S c 42 60 @x 56 58 =22 @y 48 49 =v",
        "E c 60 64",
        "E a 64 68",
        "Z",
    };
    EXPECT_EQ(r.events, expected);
}

// A sample of non-ASCII text for each code page.
struct PageSample {
    int32_t cp;
    const char *text;  // UTF-8
};
// The UTF-16 and UTF-8 samples end in a character beyond U+FFFF, which takes four bytes in each: a
// surrogate pair in UTF-16, one sequence in UTF-8.
const PageSample kSamples[] = {
    {1252, "caf\xC3\xA9 \xE2\x82\xAC"},                 // café €
    {936, "\xE4\xB8\xAD\xE6\x96\x87\xF0\xA0\x80\x80"},  // two characters and a four-byte GB 18030 one
    {950, "\xE4\xB8\xAD\xE6\x96\x87"},
    {932, "\xE3\x82\xBD\xE8\xA1\xA8"},  // ソ表: both end in the byte 0x5C
    {949, "\xED\x95\x9C\xEA\xB5\xAD"},
    {1200, "\xE4\xB8\xAD\xC3\xA9\xF0\xA0\x80\x80"},
    {1201, "\xE4\xB8\xAD\xC3\xA9\xF0\xA0\x80\x80"},
    {65001, "\xE4\xB8\xAD\xC3\xA9\xF0\xA0\x80\x80"},
};

TEST(XmlParse, OffsetsAreRawByteOffsetsInEveryCodePage) {
    for (const PageSample &s : kSamples) {
        SCOPED_TRACE(s.cp);
        Doc d(s.cp);
        const size_t open = d.Add("<speak a=\"");
        const size_t value = d.Add(s.text);
        d.Add("\" b='x'>");
        // The reference between two samples checks that it does not split the run and that the
        // span covers the four characters as written, not the one they stand for.
        const size_t run = d.Add(std::string(s.text) + "&lt;" + s.text);
        const size_t br = d.Add("<b/>");
        const size_t close = d.Add("</speak>");
        Recorder r({"a", "b"});
        ASSERT_EQ(Parse(d.bytes(), s.cp, r), ERR_NONE);
        // Bytes per ASCII character. The start tag ends in x, a quote and the closing bracket, so
        // b's value spans 3w to 2w before the tag's end. In 1252 the tag ends at 24 and the value
        // is 21 to 22; in 1200 it ends at 44 and the value is 38 to 40.
        const uint32_t w = Width(s.cp);
        auto at = [](uint32_t a, uint32_t b) { return std::to_string(a) + " " + std::to_string(b); };
        // run - 1 is the piece that closes the start tag, which relies on Add giving consecutive
        // indexes. Values are compared in UTF-8 although spans count raw bytes.
        const Lines expected = {
            "D " + std::to_string(s.cp),
            "S speak " + at(d.Pos(open), d.End(run - 1)) + " @a " + at(d.Pos(value), d.End(value)) + " =" + s.text +
                " @b " + at(d.End(run - 1) - 3 * w, d.End(run - 1) - 2 * w) + " =x",
            "C " + at(d.Pos(run), d.End(run)),
            "S b " + at(d.Pos(br), d.End(br)),
            "E b " + at(d.End(br), d.End(br)),
            "E speak " + at(d.Pos(close), d.End(close)),
            "Z",
        };
        EXPECT_EQ(r.events, expected);
    }
}

TEST(XmlParse, ByteOrderMarkAndDeclarationDecideTheEncoding) {
    struct Case {
        int32_t hint;
        std::string bytes;
        int32_t used;  // 0: refused
    };
    const std::string body = "<a>x</a>";
    // A byte order mark or a declared encoding overrides the hint for 8-bit bytes, and UTF-16
    // bytes override both the hint and the declaration. An unusable hint falls back to 65001. An
    // unsupported name, or UTF-16 declared in 8-bit bytes, is refused.
    const Case cases[] = {
        {1252, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, 65001},
        {65001, "<?xml version='1.0' encoding='gbk'?>" + body, 936},
        {1252, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + body, 932},
        {936, "\xEF\xBB\xBF" + body, 65001},
        {1200, "\xFE\xFF" + InCodePage(1201, body), 1201},
        {1201, "\xFF\xFE" + InCodePage(1200, body), 1200},
        {1200, InCodePage(1201, body), 1201},  // no mark: the zero byte's side tells the order
        {1200, InCodePage(1200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body), 1200},  // the bytes win
        {949, body, 949},
        {1200, body, 65001},  // 8-bit bytes although the caller said UTF-16
        {3, body, 65001},
        {1252, "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>" + body, 0},
        {65001, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        Recorder r;
        // Four zero bytes end the text for 8-bit and 16-bit units alike. TextByteLength is told
        // only the hint, so each row with UTF-16 bytes carries a UTF-16 hint; an 8-bit measure
        // would stop at the first zero byte.
        std::string text = c.bytes + std::string(4, '\0');
        const uint32_t len = static_cast<uint32_t>(TextByteLength(text.data(), c.hint));
        const int32_t rc = ParseXmlDocument(text.data(), len, c.hint, r);
        if (c.used == 0) {
            EXPECT_EQ(rc, ERR_MARKUP);
            // Refusal comes before startDocument, so not even a D line is recorded.
            EXPECT_EQ(r.events, Lines{"F"});
        } else {
            EXPECT_EQ(rc, ERR_NONE);
            EXPECT_EQ(r.codePage_, c.used);
        }
    }
}

TEST(XmlParse, RefusalsFailWithMarkupError) {
    struct Case {
        const char *what;
        std::string bytes;
        int32_t cp;
    };
    // The bytes C3 and 81 are each followed by the opening bracket of the end tag, which cannot be
    // their trail byte. The surrogate is built with an explicit length because its first byte is
    // zero and would end a C string.
    const Case cases[] = {
        {"tags not nested", "<a><b></a></b>", 65001},
        {"no element", "plain text", 65001},
        {"empty", "", 65001},
        {"text after the root", "<a/>x", 65001},
        {"invalid UTF-8", "<a>\xC3</a>", 65001},
        {"lead byte without its trail in 932", "<a>\x81</a>", 932},
        {"a lone surrogate", InCodePage(1200, "<a>") + std::string("\x00\xD8", 2) + InCodePage(1200, "</a>"), 1200},
        {"undefined entity", "<a>&nope;</a>", 65001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        EXPECT_EQ(Parse(c.bytes, c.cp, r), ERR_MARKUP);
        ASSERT_FALSE(r.events.empty());
        // Earlier lines are allowed, since valid tags may be reported before the fault is reached,
        // but the failure must come last.
        EXPECT_EQ(r.events.back(), "F");
    }
}

TEST(XmlParse, FalseCallbackStopsTheParse) {
    // Stops 1 to 5 fall on the document start, the start of a, the start of b, the text x and the
    // end of b. The exact count also rules out a fatalError line after the refusal.
    for (int failAt = 1; failAt <= 5; ++failAt) {
        Recorder r({}, failAt);
        EXPECT_EQ(Parse("<a><b>x</b>y</a>", 65001, r), ERR_MARKUP) << failAt;
        EXPECT_EQ(r.events.size(), static_cast<size_t>(failAt)) << "no callback after the false one";
    }
}

TEST(XmlParse, EntityExpansionAttackFails) {
    std::string doc = "<!DOCTYPE a [<!ENTITY e0 \"laughlaughlaughlaugh\">";
    // e0 is 20 characters and each level refers ten times to the one below, so e11 would expand to
    // 20 times 10 to the 11th characters from a short document.
    for (int i = 1; i < 12; ++i)
        doc += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k) refs += "&e" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    doc += "]><a>&e11;</a>";
    Recorder r;
    // Only the result is checked, as callbacks may run before the expansion is refused.
    EXPECT_EQ(Parse(doc, 65001, r), ERR_MARKUP);
}

TEST(XmlParse, ExternalEntitiesAndDtdAreNeverRead) {
    TempDir dir;
    WriteFile(dir.file("secret.txt"), "SECRET");
    WriteFile(dir.file("x.dtd"), "<!ENTITY x \"LEAK\"><!ATTLIST a v CDATA 'dtd'>");
    // Three ways to reach outside: an external general entity, an external DTD, and a parameter
    // entity that pulls in the same DTD. The parse must succeed with the references left
    // unexpanded, unlike an undefined entity in a document without a DTD.
    const std::string docs[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + dir.file("secret.txt") + "\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"file://" + dir.file("x.dtd") + "\"><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + dir.file("x.dtd") + "\"> %p;]><a>&x;</a>",
    };
    for (const std::string &doc : docs) {
        SCOPED_TRACE(doc);
        // Asks for v because the DTD gives it a default value; had the DTD been read, the start
        // line of a would contain =dtd.
        Recorder r({"v"});
        ASSERT_EQ(Parse(doc, 65001, r), ERR_NONE);
        for (const std::string &e : r.events) {
            // The root holds nothing but the reference, so a character run of any kind could only
            // be expanded entity text.
            EXPECT_NE(e[0], 'C') << "no text came from outside";
            EXPECT_EQ(e.find("=dtd"), std::string::npos);
        }
    }
}

TEST(XmlParse, InternalEntityTextStaysInsideTheDocument) {
    const std::string doc = "<!DOCTYPE a [<!ENTITY g \"<b>Hello</b> world\">]><a>x&g;y</a>";
    Recorder r;
    ASSERT_EQ(Parse(doc, 65001, r), ERR_NONE);
    for (const std::string &e : r.events) {
        std::istringstream s(e);
        std::string kind, name;
        uint32_t a = 0, b = 0;
        s >> kind;
        if (kind == "S" || kind == "E") s >> name;
        // Skips lines without two numbers: D has only the code page and Z has none. Element lines
        // had their name taken off first, so a and b are the span.
        if (!(s >> a >> b)) continue;
        EXPECT_LE(a, b) << e;
        // The elements and text inside the entity have no place of their own in the root's
        // content, yet their spans must still lie within the document's bytes.
        EXPECT_LE(b, doc.size()) << e;
    }
}

}  // namespace
