// Builders and parsers of the remote protocol's packets. Field maps are
// tables of (offset, width, order); the record fields they read are in host
// order in memory.
#include "remote/wire_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "text/text.h"

namespace vela {
namespace {

// Turns requests and replies into byte vectors and back, for the client and the server alike. A
// builder gets a zeroed packet with its header from Sized, then writes fields at fixed offsets
// through the Put helpers, so bytes it skips travel as zeros. A parser reads the same offsets
// through the Get helpers and, apart from the data block, checks no length, so the caller must
// have done that first. Byte order varies by field, so a builder and its parser have to change
// together. Nothing here keeps state between calls.
enum class Order : uint8_t { Text, BE, LE };

// One field of CMD_SETCONFIG: record offset, bytes per unit, units, order.
// The packet offset is 12 + the record offset.
struct ConfigField {
    // One byte is enough for the offsets in use; brace initialisation of the constexpr table
    // refuses to compile an offset above 255.
    uint8_t offset;
    uint8_t width;
    uint8_t count;
    Order order;
};
// BuildSetConfig and ParseSetConfig both walk this table, so a row added or changed here alters
// both directions at once. A record field without a row is sent as zeros. The orders are mixed and
// belong to the wire format: bAutoReconnect = 1 travels as 00 00 00 01, nIdleTime = 1 as 01 00.
constexpr ConfigField kConfigFields[] = {
    {offsetof(VelaConfig, wVersion), 2, 1, Order::BE},         {offsetof(VelaConfig, nCodePage), 2, 1, Order::BE},
    {offsetof(VelaConfig, VoiceID), 1, 40, Order::Text},       {offsetof(VelaConfig, nDomain), 2, 1, Order::BE},
    {offsetof(VelaConfig, nPitch), 2, 1, Order::BE},           {offsetof(VelaConfig, nVolume), 2, 1, Order::BE},
    {offsetof(VelaConfig, nSpeed), 2, 1, Order::BE},           {offsetof(VelaConfig, nPuncMode), 2, 1, Order::BE},
    {offsetof(VelaConfig, nDigitMode), 2, 1, Order::BE},       {offsetof(VelaConfig, nEngMode), 2, 1, Order::BE},
    {offsetof(VelaConfig, nTagMode), 2, 1, Order::BE},         {offsetof(VelaConfig, nTryTimes), 2, 1, Order::BE},
    {offsetof(VelaConfig, nIdleTime), 2, 1, Order::LE},        {offsetof(VelaConfig, bAutoReconnect), 4, 1, Order::BE},
    {offsetof(VelaConfig, nVoiceStyle), 2, 1, Order::LE},      {offsetof(VelaConfig, nBackAudio), 2, 1, Order::LE},
    {offsetof(VelaConfig, nBackAudioVolume), 2, 1, Order::LE}, {offsetof(VelaConfig, nBackAudioFlag), 2, 1, Order::LE},
    {offsetof(VelaConfig, nVoiceBufSize), 2, 1, Order::LE},    {offsetof(VelaConfig, nInsertInfoSize), 2, 1, Order::LE},
    {offsetof(VelaConfig, wReserved), 2, 6, Order::LE},
};
constexpr uint32_t kFormatOffset = 104;

void PutField(uint8_t *dst, const uint8_t *src, uint8_t width, Order order) {
    // A text row has width 1 and is walked byte by byte by the caller's count loop, so one call
    // moves one character.
    if (width == 1 || order == Order::Text) {
        *dst = *src;
        return;
    }
    if (width == 2) {
        uint16_t v;
        // memcpy reads the value whatever the alignment of src. Width 2 is handled here and any
        // other width that gets this far is taken as 4, so a table row may only use 1, 2 or 4.
        memcpy(&v, src, 2);
        order == Order::BE ? PutBE16(dst, v) : PutLE16(dst, v);
    } else {
        uint32_t v;
        memcpy(&v, src, 4);
        order == Order::BE ? PutBE32(dst, v) : PutLE32(dst, v);
    }
}

// Copies a text field of the packet into a record field of `size` bytes,
// always terminated inside it.
void CopyText(char *dst, size_t size, const uint8_t *src, size_t srcSize) {
    // One byte is held back for the terminator, so size must be at least 1. A 32-byte packet field
    // with no zero in it, copied into 32 bytes, gives 31 characters and one zero.
    const size_t n = std::min(size - 1, strnlen(reinterpret_cast<const char *>(src), srcSize));
    memcpy(dst, src, n);
    // Clearing the whole tail both terminates the text and removes what the record held before.
    memset(dst + n, 0, size - n);
}

void GetField(uint8_t *dst, const uint8_t *src, uint8_t width, Order order) {
    if (width == 1 || order == Order::Text) {
        *dst = *src;
        return;
    }
    if (width == 2) {
        // The LE branch joins the bytes by hand, so it gives the same value on any host: 34 12
        // becomes 0x1234.
        const uint16_t v = order == Order::BE ? GetBE16(src) : static_cast<uint16_t>(src[0] | (src[1] << 8));
        memcpy(dst, &v, 2);
    } else {
        const uint32_t v = order == Order::BE ? GetBE32(src) : GetLE32(src);
        memcpy(dst, &v, 4);
    }
}

// Copies a record text into a packet field of fieldSize bytes: up to its
// terminator, at most the field, then zeros (the packet is zeroed).
void PutText(uint8_t *dst, size_t fieldSize, const char *src, size_t srcSize) {
    // A text that fills the field is sent without a terminator; the reader has to bound it by the
    // field size, as CopyText does.
    memcpy(dst, src, std::min(fieldSize, strnlen(src, srcSize)));
}

// The attribute replies, read by the client and written by the server:
// offsets of their fields in the packet.
enum AttributeField : size_t {
    kAttrCodeAt = 12,
    // voice attributes
    kVoiceNameAt = 16, kVoiceIdAt = 48, kVoiceGenderAt = 88, kVoiceAgeAt = 92, kVoiceDomainsAt = 96,
    // Each offset is the previous one plus that field's size: the vendor at 104 takes 32 bytes, so
    // the versions sit at 136 and 140 and the packet ends at 144, the RSP_VOICEATTR length in
    // kReplies.
    kVoiceLanguageAt = 100, kVoiceVendorAt = 104, kVoiceVersionLsAt = 136, kVoiceVersionMsAt = 140,
    kVoiceNameLen = 32, kVoiceIdLen = 40, kVoiceVendorLen = 32,
    // language and domain attributes: a value and two names; a language adds its xml:lang
    kEntryValueAt = 16, kEntryNameAt = 20, kEntryEnglishNameAt = 52, kLangXmlAt = 84,
    // The two names end at 52 + 32 = 84, which is the whole domain reply; a language reply goes on
    // for 256 more bytes to 340. Both sums must match kReplies.
    kEntryNameLen = 32, kLangXmlLen = 256,
};

// Shared by the language and domain records, which name these members alike. The record is filled
// whatever the server code says, so the caller has to look at the returned code before using it.
template <typename Entry>
uint32_t ParseEntry(const uint8_t *pkt, Entry *out) {
    out->nValue = static_cast<int32_t>(GetBE32(pkt + kEntryValueAt));
    CopyText(out->szName, sizeof out->szName, pkt + kEntryNameAt, kEntryNameLen);
    CopyText(out->szEnglishName, sizeof out->szEnglishName, pkt + kEntryEnglishNameAt, kEntryNameLen);
    return GetBE32(pkt + kAttrCodeAt);
}

template <typename Entry>
void PutEntry(uint8_t *d, const Entry &e) {
    PutBE32(d + kEntryValueAt, static_cast<uint32_t>(e.nValue));
    PutText(d + kEntryNameAt, kEntryNameLen, e.szName, sizeof e.szName);
    PutText(d + kEntryEnglishNameAt, kEntryNameLen, e.szEnglishName, sizeof e.szEnglishName);
}

// dwLen counts the header too and must be at least 12, because WriteHeader fills 12 bytes without
// checking. The zero fill is what pads short texts and unused fields.
Packet Sized(uint32_t dwCommand, uint32_t dwLen) {
    Packet p(dwLen, 0);
    WriteHeader(p.data(), dwCommand, dwLen);
    return p;
}

}  // namespace

uint32_t GetBE32(const uint8_t *p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit. 00 00 10 15 gives 0x1015, CMD_TEXT.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t GetBE16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t GetLE32(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void PutBE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void PutLE32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void PutLE16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Only decodes: the caller still has to compare m_dwID with Vela_ID and judge m_dwLen before
// reading a body.
PacketHeader ParseHeader(const uint8_t *p) {
    PacketHeader h;
    h.m_dwID = GetBE32(p);
    h.m_dwCommand = GetBE32(p + 4);
    h.m_dwLen = GetBE32(p + 8);
    return h;
}

void WriteHeader(uint8_t *p, uint32_t dwCommand, uint32_t dwLen) {
    PutBE32(p, Vela_ID);
    PutBE32(p + 4, dwCommand);
    PutBE32(p + 8, dwLen);
}

Packet BuildBare(uint32_t dwCommand) { return Sized(dwCommand, VELA_HEADERLEN); }

Packet BuildNumber(uint32_t dwCommand, int32_t nValue) {
    Packet p = Sized(dwCommand, kIndexRequestLen);
    // A negative value travels as its two's complement bits, so -1 is sent as FF FF FF FF.
    PutBE32(p.data() + 12, static_cast<uint32_t>(nValue));
    return p;
}

Packet BuildVoiceId(uint32_t dwCommand, const char *pszVoiceID) {
    Packet p = Sized(dwCommand, kVoiceIdRequestLen);
    // The field runs from 12 to 51, the end of the 52-byte packet. A 40-character ID fills it with
    // no terminator, and a null ID leaves it zero.
    if (pszVoiceID) memcpy(p.data() + 12, pszVoiceID, strnlen(pszVoiceID, kVoiceIdField));
    return p;
}

Packet BuildFindVoice(int32_t nLanguage, const char *szName, int32_t nGender, int32_t nAge, int32_t nDomain) {
    // The last field ends at byte 60 while the packet is 104 bytes long; the remaining 44 bytes
    // stay zero but must be sent, since a server refuses another length.
    Packet p = Sized(CMD_FINDVOICE, kFindVoiceLen);
    PutBE32(p.data() + 12, static_cast<uint32_t>(nLanguage));
    if (szName) memcpy(p.data() + 16, szName, strnlen(szName, kFindNameField));
    PutBE32(p.data() + 48, static_cast<uint32_t>(nGender));
    PutBE32(p.data() + 52, static_cast<uint32_t>(nAge));
    PutBE32(p.data() + 56, static_cast<uint32_t>(nDomain));
    return p;
}

Packet BuildSetConfig(const VelaConfig &config, int32_t nFormat) {
    Packet p = Sized(CMD_SETCONFIG, kSetConfigLen);
    const auto *rec = reinterpret_cast<const uint8_t *>(&config);
    // Record and packet use the same relative offsets, so one table serves both; the packet side
    // is only shifted by the header.
    for (const ConfigField &f : kConfigFields)
        for (uint8_t i = 0; i < f.count; ++i)
            PutField(p.data() + VELA_HEADERLEN + f.offset + i * f.width, rec + f.offset + i * f.width, f.width,
                     f.order);
    // Only the low 16 bits are sent. ParseSetConfig sign-extends them, so formats from -32768 to
    // 32767 come back unchanged.
    PutBE16(p.data() + kFormatOffset, static_cast<uint16_t>(nFormat));
    return p;
}

Packet BuildText(const char *text, int32_t nCodePage) {
    const size_t n = text ? TextByteLength(text, nCodePage) : 0;
    // Tested before allocating, and by subtracting from the limit so that the sum cannot wrap. An
    // empty vector means too long; a null or empty text still gives a valid 16-byte packet with
    // length 0.
    if (n > std::numeric_limits<uint32_t>::max() - kTextHeadLen) return {};
    Packet p = Sized(CMD_TEXT, static_cast<uint32_t>(kTextHeadLen + n));
    PutBE32(p.data() + 12, static_cast<uint32_t>(n));
    if (n) memcpy(p.data() + kTextHeadLen, text, n);
    return p;
}

uint32_t ParseCode(const uint8_t *pkt) { return GetBE32(pkt + 12); }

CountersReply ParseCounters(const uint8_t *pkt) { return {GetBE32(pkt + 12), GetBE32(pkt + 16)}; }

// The code is in network order but the answer is least significant byte first, as
// BuildVoiceSupportedReply writes them.
SupportedReply ParseVoiceSupported(const uint8_t *pkt) { return {GetBE32(pkt + 12), GetLE32(pkt + 16)}; }

FindVoiceReply ParseFindVoice(const uint8_t *pkt) {
    FindVoiceReply r{};
    r.dwCode = GetBE32(pkt + 12);
    r.wMatch = GetBE16(pkt + 16);
    // The ID follows the 2-byte match directly, so it starts unaligned at 18 and ends at 58, the
    // reply's length. No terminator is added here.
    memcpy(r.szVoiceID, pkt + 18, sizeof r.szVoiceID);
    return r;
}

uint32_t ParseVoiceAttribute(const uint8_t *pkt, VelaVoiceAttribute *out) {
    CopyText(out->szName, sizeof out->szName, pkt + kVoiceNameAt, kVoiceNameLen);
    CopyText(out->szVoiceID, sizeof out->szVoiceID, pkt + kVoiceIdAt, kVoiceIdLen);
    // The wire field has 4 bytes and the record keeps the low 16 bits.
    out->nGender = static_cast<uint16_t>(GetBE32(pkt + kVoiceGenderAt));
    out->nAge = static_cast<uint16_t>(GetBE32(pkt + kVoiceAgeAt));
    out->dwDomainMask = GetBE32(pkt + kVoiceDomainsAt);
    out->nLanguage = static_cast<int32_t>(GetBE32(pkt + kVoiceLanguageAt));
    CopyText(out->szVendor, sizeof out->szVendor, pkt + kVoiceVendorAt, kVoiceVendorLen);
    out->dwVersionLS = GetBE32(pkt + kVoiceVersionLsAt);
    out->dwVersionMS = GetBE32(pkt + kVoiceVersionMsAt);
    memset(out->szDLLName, 0, sizeof out->szDLLName);
    // sizeof takes the terminator along, 20 bytes in all, so szDLLName must hold at least that
    // many.
    memcpy(out->szDLLName, kServerDllName, sizeof kServerDllName);
    // This reply's code is read LE, unlike the language and domain replies that share the offset;
    // BuildVoiceAttributeReply writes it the same way.
    return GetLE32(pkt + kAttrCodeAt);
}

uint32_t ParseLangAttribute(const uint8_t *pkt, VelaLanguageAttribute *out) {
    CopyText(out->szXMLLang, sizeof out->szXMLLang, pkt + kLangXmlAt, kLangXmlLen);
    return ParseEntry(pkt, out);
}

uint32_t ParseDomainAttribute(const uint8_t *pkt, VelaDomainAttribute *out) { return ParseEntry(pkt, out); }

bool ParseDataBlock(const uint8_t *pkt, uint32_t dwLen, DataBlock *out) {
    if (dwLen < kDataHeadLen) return false;
    DataBlock b;
    b.dwCode = GetBE32(pkt + 12);
    b.dwBitsPerSample = GetBE32(pkt + 16);
    b.dwUnused = GetBE32(pkt + 20);
    b.dwAudioLen = GetBE32(pkt + 24);
    b.dwInfoCount = GetBE32(pkt + 28);
    b.dwReadPos = GetBE32(pkt + 32);
    // Summed in 64 bits because both counts come from the packet and could wrap 32. With dwLen
    // 100, 40 audio bytes and 2 records need 36 + 40 + 24 = 100 and pass; 3 records need 112 and
    // fail. Spare bytes at the end are accepted.
    const uint64_t need = uint64_t{kDataHeadLen} + b.dwAudioLen + uint64_t{kInfoRecordLen} * b.dwInfoCount;
    if (need > dwLen) return false;
    // Both pointers point into pkt, so the block is usable only while that buffer lives unchanged.
    // On a false return *out is left untouched.
    b.pAudio = pkt + kDataHeadLen;
    b.pInfo = pkt + kDataHeadLen + b.dwAudioLen;
    *out = b;
    return true;
}

void DeliverDataBlock(const DataBlock &block, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo) {
    // *pdwLen comes in as the capacity of pBuf in bytes and goes out as the bytes written. Audio
    // past the capacity is not kept for a later call.
    const uint32_t n = std::min(*pdwLen, block.dwAudioLen);
    auto *dst = static_cast<uint8_t *>(pBuf);
    if (block.dwBitsPerSample == 16) {
        // Each whole sample of the block in host order; a cut keeps the
        // first bytes of the host-order sample.
        for (uint32_t i = 0; i < n; i += 2) {
            // The test is against the block's length, not n, so a sample cut by the capacity is
            // still read whole: with n = 3 of 4 bytes, the second sample is converted and only its
            // first host byte is stored.
            uint16_t sample = (i + 1 < block.dwAudioLen) ? GetBE16(block.pAudio + i) : block.pAudio[i];
            uint8_t host[2];
            memcpy(host, &sample, 2);
            dst[i] = host[0];
            if (i + 1 < n) dst[i + 1] = host[1];
        }
    } else if (n) {
        memcpy(dst, block.pAudio, n);
    }
    *pdwLen = n;
    if (pInfo && pnInfo) {
        // A negative count would become a huge capacity when made unsigned, so it counts as 0.
        const uint32_t cap = *pnInfo > 0 ? static_cast<uint32_t>(*pnInfo) : 0;
        const uint32_t k = std::min(cap, block.dwInfoCount);
        for (uint32_t i = 0; i < k; ++i) {
            // Records start right after the audio at any byte offset, so they are read bytewise
            // instead of through a struct pointer.
            const uint8_t *r = block.pInfo + i * kInfoRecordLen;
            pInfo[i].nInfoType = GetLE32(r);
            pInfo[i].dwInfoValue = GetLE32(r + 4);
            pInfo[i].dwInfoOffset = GetLE32(r + 8);
        }
        *pnInfo = static_cast<int32_t>(k);
    }
}

int32_t EndBlockResult(uint32_t dwCode) {
    if (dwCode == 0 || dwCode == SRV_SYNTHEND) return ERR_NONE;
    // The high half marks a library error and the low half is the error itself: 0xA0030005 gives
    // 5. Another server code, such as SRV_REFUSED, becomes ERR_SYNTEXT.
    if ((dwCode & 0xFFFF0000u) == SRV_LIBERROR) return static_cast<int32_t>(dwCode & 0xFFFFu);
    return ERR_SYNTEXT;
}

// The reverse of BuildSetConfig. Values are taken as sent, with no range check, and VoiceID gets
// no terminator of its own. The record is built in a local and stored whole.
void ParseSetConfig(const uint8_t *pkt, VelaConfig *config, int32_t *pnFormat) {
    VelaConfig c{};
    auto *rec = reinterpret_cast<uint8_t *>(&c);
    for (const ConfigField &f : kConfigFields)
        for (uint8_t i = 0; i < f.count; ++i)
            GetField(rec + f.offset + i * f.width, pkt + VELA_HEADERLEN + f.offset + i * f.width, f.width, f.order);
    *config = c;
    *pnFormat = static_cast<int16_t>(GetBE16(pkt + kFormatOffset));
}

VoiceIdRequest ParseVoiceIdRequest(const uint8_t *pkt) {
    // The struct starts zeroed and is one byte longer than the field, so the 41st byte stays the
    // terminator even when 40 characters arrive.
    VoiceIdRequest r{};
    memcpy(r.szVoiceID, pkt + 12, kVoiceIdField);
    return r;
}

FindVoiceRequest ParseFindVoiceRequest(const uint8_t *pkt) {
    FindVoiceRequest r{};
    r.nLanguage = static_cast<int32_t>(GetBE32(pkt + 12));
    memcpy(r.szName, pkt + 16, kFindNameField);
    r.nGender = static_cast<int32_t>(GetBE32(pkt + 48));
    r.nAge = static_cast<int32_t>(GetBE32(pkt + 52));
    r.nDomain = static_cast<int32_t>(GetBE32(pkt + 56));
    return r;
}

Packet BuildCodeReply(uint32_t dwCommand, uint32_t dwCode) {
    // dwCommand must be listed in kReplies with at least 16 bytes; ReplyLengthOf gives 0 for
    // others, too short for the header and the code.
    Packet p = Sized(dwCommand, ReplyLengthOf(dwCommand));
    PutBE32(p.data() + 12, dwCode);
    return p;
}

Packet BuildCountersReply(uint32_t dwCode, uint32_t dwValue) {
    Packet p = Sized(RSP_COUNTERS, ReplyLengthOf(RSP_COUNTERS));
    PutBE32(p.data() + 12, dwCode);
    PutBE32(p.data() + 16, dwValue);
    return p;
}

Packet BuildVoiceSupportedReply(uint32_t dwCode, uint32_t dwAnswer) {
    Packet p = Sized(RSP_VOICESUPPORTED, ReplyLengthOf(RSP_VOICESUPPORTED));
    PutBE32(p.data() + 12, dwCode);
    PutLE32(p.data() + 16, dwAnswer);
    return p;
}

Packet BuildFindVoiceReply(uint32_t dwCode, uint16_t wMatch, const char *pszVoiceID) {
    Packet p = Sized(RSP_FINDVOICE, ReplyLengthOf(RSP_FINDVOICE));
    PutBE32(p.data() + 12, dwCode);
    PutBE16(p.data() + 16, wMatch);
    // At most 40 bytes of pszVoiceID are read, so a full 40-character ID needs no terminator.
    if (pszVoiceID) PutText(p.data() + 18, kVoiceIdField, pszVoiceID, kVoiceIdField);
    return p;
}

Packet BuildVoiceAttributeReply(uint32_t dwCode, const VelaVoiceAttribute *attr) {
    Packet p = Sized(RSP_VOICEATTR, ReplyLengthOf(RSP_VOICEATTR));
    uint8_t *d = p.data();
    PutLE32(d + kAttrCodeAt, dwCode);
    // The reply keeps its full 144 bytes even without a record, because the length is fixed by the
    // command; the fields are then zeros.
    if (!attr) return p;
    PutText(d + kVoiceNameAt, kVoiceNameLen, attr->szName, sizeof attr->szName);
    PutText(d + kVoiceIdAt, kVoiceIdLen, attr->szVoiceID, sizeof attr->szVoiceID);
    PutBE32(d + kVoiceGenderAt, attr->nGender);
    PutBE32(d + kVoiceAgeAt, attr->nAge);
    PutBE32(d + kVoiceDomainsAt, attr->dwDomainMask);
    PutBE32(d + kVoiceLanguageAt, static_cast<uint32_t>(attr->nLanguage));
    PutText(d + kVoiceVendorAt, kVoiceVendorLen, attr->szVendor, sizeof attr->szVendor);
    PutBE32(d + kVoiceVersionLsAt, attr->dwVersionLS);
    PutBE32(d + kVoiceVersionMsAt, attr->dwVersionMS);
    return p;
}

Packet BuildLangAttributeReply(uint32_t dwCode, const VelaLanguageAttribute *attr) {
    Packet p = Sized(RSP_LANGATTR, ReplyLengthOf(RSP_LANGATTR));
    PutBE32(p.data() + kAttrCodeAt, dwCode);
    if (!attr) return p;
    PutEntry(p.data(), *attr);
    PutText(p.data() + kLangXmlAt, kLangXmlLen, attr->szXMLLang, sizeof attr->szXMLLang);
    return p;
}

Packet BuildDomainAttributeReply(uint32_t dwCode, const VelaDomainAttribute *attr) {
    Packet p = Sized(RSP_DOMAINATTR, ReplyLengthOf(RSP_DOMAINATTR));
    PutBE32(p.data() + kAttrCodeAt, dwCode);
    if (attr) PutEntry(p.data(), *attr);
    return p;
}

Packet BuildDataBlock(const DataBlockOut &b) {
    const uint64_t len = uint64_t{kDataHeadLen} + b.dwAudioLen + uint64_t{kInfoRecordLen} * b.dwInfoCount;
    // Has to come before the cast below, which would otherwise cut the length and allocate a
    // packet too small for the copies.
    if (len > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();
    Packet p = Sized(RSP_DATA, static_cast<uint32_t>(len));
    uint8_t *d = p.data();
    PutBE32(d + 12, b.dwCode);
    PutBE32(d + 16, b.dwBitsPerSample);
    PutBE32(d + 20, b.dwSamplesPerSec);
    PutBE32(d + 24, b.dwAudioLen);
    PutBE32(d + 28, b.dwInfoCount);
    PutBE32(d + 32, b.dwReadPos);
    uint8_t *audio = d + kDataHeadLen;
    const auto *src = static_cast<const uint8_t *>(b.pAudio);
    if (b.dwBitsPerSample == 16) {
        uint32_t i = 0;
        // Stops before an unpaired byte: with 5 bytes, samples go at 0 and 2 and i ends at 4 for
        // the line after the loop.
        for (; i + 1 < b.dwAudioLen; i += 2) {
            uint16_t sample;
            memcpy(&sample, src + i, 2);
            PutBE16(audio + i, sample);
        }
        if (i < b.dwAudioLen) audio[i] = src[i];  // an odd last byte goes as it is
    } else if (b.dwAudioLen) {
        // Reached only with a nonzero length, so a null pAudio is fine for a block without audio.
        memcpy(audio, src, b.dwAudioLen);
    }
    // No padding is inserted: 5 audio bytes put the first record at offset 41, where
    // ParseDataBlock looks for it.
    uint8_t *info = audio + b.dwAudioLen;
    for (uint32_t i = 0; i < b.dwInfoCount; ++i) {
        PutLE32(info + i * kInfoRecordLen, b.pInfo[i].nInfoType);
        PutLE32(info + i * kInfoRecordLen + 4, b.pInfo[i].dwInfoValue);
        PutLE32(info + i * kInfoRecordLen + 8, b.pInfo[i].dwInfoOffset);
    }
    return p;
}

Packet BuildEndBlock(uint32_t dwCode) {
    // The defaults leave both counts at 0, so the packet is the bare 36-byte head; the zero audio
    // length is what tells the client that synthesis has ended.
    DataBlockOut end;
    end.dwCode = dwCode;
    return BuildDataBlock(end);
}

}  // namespace vela
