// The encoding layer under the markup parser: which encoding a document is
// in (byte-order mark, the byte pattern of its first characters, its XML
// declaration, else the caller's code page), and the document in a form the
// parser reads, together with the way back from every offset of that form to
// a byte offset of the caller's raw document.
#pragma once

#include <iconv.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vela {

// What DetectDocumentEncoding found.
struct DocumentEncoding {
    int32_t codePage = 65001;  // 65001, 1200, 1201, 1252, 936, 950, 932, 949
    uint32_t bomBytes = 0;     // length of a byte-order mark at the start
    uint32_t length = 0;       // bytes of the document (an 8-bit document ends at its first zero byte)
};

// Decides the encoding of buf[0, len): a byte-order mark (UTF-8, UTF-16 LE
// or BE) first; else a first 16-bit unit with exactly one zero byte means
// UTF-16 of that byte order; else the document is 8-bit and its XML
// declaration's encoding name decides; else the hint (nCodePage: 1252, 936,
// 950, 932, 949 as themselves, 1200/1201 when the bytes are UTF-16, every
// other value UTF-8). False when the declaration names an encoding that is
// not read here.
bool DetectDocumentEncoding(const char *buf, uint32_t len, int32_t hintCodePage, DocumentEncoding *out);

// Code page of an encoding name of an XML declaration (ASCII case ignored);
// -1 when the name is not read here.
int32_t CodePageOfEncodingName(const char *name, size_t len);

// A document as the parser reads it. UTF-8 and UTF-16 documents are read
// in place (expat reads both itself, so its offsets are raw offsets); any
// other code page is transcoded to UTF-8 with a map from each UTF-8 byte to
// the raw offset of the character it belongs to. The result is the same as
// converting one character at a time, which is what a stretch that does not
// convert cleanly in bulk falls back to.
// An allocator whose resize leaves new elements uninitialised: the offset
// map is written in full right after it grows.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept {}
    template <typename U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... A>
    void construct(U *p, A &&...a) {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

class ParserInput {
public:
    // ERR_NONE; ERR_MARKUP when the bytes are not valid in the encoding;
    // ERR_MEMORY. raw must stay alive while the input is used.
    int32_t Load(const char *raw, const DocumentEncoding &enc);

    const char *data() const { return data_; }
    uint32_t size() const { return size_; }
    // Expat's name of the encoding of data().
    const char *ExpatEncoding() const { return expatEncoding_; }
    // Bytes of one code unit of data(): 1, or 2 for UTF-16.
    uint32_t UnitBytes() const { return unitBytes_; }
    bool BigEndian() const { return bigEndian_; }
    // The code unit at byte offset pos of data() (pos + UnitBytes() <= size()).
    uint32_t Unit(uint64_t pos) const {
        const auto *d = reinterpret_cast<const unsigned char *>(data_) + pos;
        if (unitBytes_ == 1) return d[0];
        return bigEndian_ ? (d[0] << 8) | d[1] : d[0] | (d[1] << 8);
    }
    // Raw byte offset of an offset of data() (a character boundary of a
    // transcoded document gives the raw start of that character; size()
    // gives the raw end). Clamped to the document.
    uint32_t RawOffset(uint64_t offset) const {
        if (map_.empty()) return offset < rawEnd_ ? static_cast<uint32_t>(offset) : rawEnd_;
        return offset < map_.size() ? map_[offset] : rawEnd_;
    }

private:
    int32_t LoadWithIconv(const char *raw, uint32_t begin, uint32_t end, int32_t codePage, const char *iconvName);
    // The characters from raw[at] on, about kStretchBytes of them, in one
    // iconv call; *next is where the stretch ends. False (nothing appended)
    // when the conversion does not give one valid code point per character.
    bool ConvertStretch(iconv_t cd, int32_t codePage, const char *raw, uint32_t at, uint32_t end, uint32_t *next);
    // One character per iconv call from *pos until limit (or an error), the
    // conversion reading on to end.
    int32_t ConvertOneByOne(iconv_t cd, const char *raw, uint32_t *pos, uint32_t limit, uint32_t end);
    void Put(uint32_t codePoint, uint32_t rawOffset);

    const char *data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t rawEnd_ = 0;
    const char *expatEncoding_ = "UTF-8";
    uint32_t unitBytes_ = 1;
    bool bigEndian_ = false;
    std::string own_;
    // Empty: offsets of data() are raw offsets.
    std::vector<uint32_t, UninitialisedAllocator<uint32_t>> map_;
    std::string scratch_;              // the non-ASCII bytes of one stretch
    std::vector<uint32_t> starts_;     // their raw offsets
    std::vector<uint8_t> lengths_;     // their raw lengths
    std::vector<uint32_t> units_;      // their code points
    std::vector<uint32_t> pending_;    // those not known yet, for iconv
    std::vector<uint32_t> converted_;  // what iconv made of them
    // Code points of the one- and two-byte characters converted so far (0:
    // not yet): the code pages are stateless, so the same bytes always read
    // as the same character.
    std::vector<uint32_t> known_;
};

}  // namespace vela
