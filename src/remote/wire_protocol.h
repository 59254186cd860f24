// The remote synthesis protocol: the 12-byte packet header, the command
// codes with the lengths each packet has, builders for every request and
// parsers for every reply. Packets are plain byte vectors laid out as they
// travel: header and "BE" fields in network order, "LE" fields least
// significant byte first. Parsers take a whole packet (header included) whose
// length the caller has already checked against kReplies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vela/vela.h>

namespace vela {

using Packet = std::vector<uint8_t>;

// The magic of every header, the bytes "ZZZZ".
constexpr uint32_t Vela_ID = 0x5A5A5A5Au;
constexpr int32_t VELA_HEADERLEN = 12;

// Requests.
constexpr uint32_t CMD_STOP = 0x1003;
constexpr uint32_t CMD_SETCONFIG = 0x1010;
constexpr uint32_t CMD_VOICECOUNT = 0x1011;
constexpr uint32_t CMD_VOICEATTR = 0x1012;
constexpr uint32_t CMD_VOICESUPPORTED = 0x1013;
constexpr uint32_t CMD_FINDVOICE = 0x1014;
constexpr uint32_t CMD_TEXT = 0x1015;
constexpr uint32_t CMD_VOICEATTRBYID = 0x1018;
constexpr uint32_t CMD_LANGATTR = 0x1019;
constexpr uint32_t CMD_LANGATTRBYVALUE = 0x1020;
constexpr uint32_t CMD_COUNTERS = 0x1021;
constexpr uint32_t CMD_DOMAINATTR = 0x1022;
constexpr uint32_t CMD_DOMAINATTRBYVALUE = 0x1023;
constexpr uint32_t CMD_LANGCOUNT = 0x1024;
constexpr uint32_t CMD_DOMAINCOUNT = 0x1025;
constexpr uint32_t CMD_BYE = 0x1100;

// Replies.
constexpr uint32_t RSP_CONNECT = 0x4000;
constexpr uint32_t RSP_SETCONFIG = 0x4001;
constexpr uint32_t RSP_DATA = 0x4003;
constexpr uint32_t RSP_VOICECOUNT = 0x4011;
constexpr uint32_t RSP_VOICEATTR = 0x4012;
constexpr uint32_t RSP_VOICESUPPORTED = 0x4013;
constexpr uint32_t RSP_FINDVOICE = 0x4014;
constexpr uint32_t RSP_LANGATTR = 0x4017;
constexpr uint32_t RSP_COUNTERS = 0x4018;
constexpr uint32_t RSP_DOMAINATTR = 0x4019;
constexpr uint32_t RSP_LANGCOUNT = 0x4020;
constexpr uint32_t RSP_DOMAINCOUNT = 0x4021;
constexpr uint32_t RSP_SHUTDOWN = 0x4100;
constexpr uint32_t RSP_OUTOFTIME = 0x4101;

// Server result codes with a meaning of their own.
constexpr uint32_t SRV_INVALIDPARAM = 0xA0010001u;
constexpr uint32_t SRV_REFUSED = 0xA0020001u;
constexpr uint32_t SRV_LIBERROR = 0xA0030000u;  // high half; low half = library error code
constexpr uint32_t SRV_SYNTHEND = 0xA0050001u;
constexpr uint32_t SRV_NOTFOUND = 0xA0120001u;
constexpr uint32_t SRV_NOVOICE = 0xA0130001u;

// Fixed part of an RSP_DATA before its audio; one insert-info record.
constexpr uint32_t kDataHeadLen = 36;
constexpr uint32_t kInfoRecordLen = 12;
// The most records one insert-info array can hold (nInsertInfoSize is a
// signed 16-bit count).
constexpr uint32_t kMaxInsertInfoRecords = 32767;

// Request lengths (m_dwLen) of the fixed-size requests.
constexpr uint32_t kSetConfigLen = 108;
constexpr uint32_t kIndexRequestLen = 16;
constexpr uint32_t kVoiceIdRequestLen = 52;
constexpr uint32_t kFindVoiceLen = 104;
constexpr uint32_t kTextHeadLen = 16;
constexpr uint32_t kVoiceIdField = 40;
constexpr uint32_t kFindNameField = 32;

// The length a fixed-size reply has; a longer reply is refused before its
// body is read.
struct ReplyLength {
    uint32_t dwCommand;
    uint32_t dwLen;
};
constexpr ReplyLength kReplies[] = {
    {RSP_CONNECT, 16},        {RSP_SETCONFIG, 16}, {RSP_VOICECOUNT, 16},  {RSP_VOICEATTR, 144},
    {RSP_VOICESUPPORTED, 20}, {RSP_FINDVOICE, 58}, {RSP_LANGATTR, 340},   {RSP_COUNTERS, 20},
    {RSP_DOMAINATTR, 84},     {RSP_LANGCOUNT, 16}, {RSP_DOMAINCOUNT, 16},
};
// Length of a fixed-size reply, 0 for other commands.
constexpr uint32_t ReplyLengthOf(uint32_t dwCommand) {
    for (const ReplyLength &r : kReplies)
        if (r.dwCommand == dwCommand) return r.dwLen;
    return 0;
}

// The length a fixed-size request has (CMD_TEXT: its fixed part; its text
// follows). A server refuses a request of another length.
constexpr ReplyLength kRequests[] = {
    {CMD_STOP, 12},
    {CMD_SETCONFIG, kSetConfigLen},
    {CMD_VOICECOUNT, 12},
    {CMD_VOICEATTR, kIndexRequestLen},
    {CMD_VOICESUPPORTED, kVoiceIdRequestLen},
    {CMD_FINDVOICE, kFindVoiceLen},
    {CMD_TEXT, kTextHeadLen},
    {CMD_VOICEATTRBYID, kVoiceIdRequestLen},
    {CMD_LANGATTR, kIndexRequestLen},
    {CMD_LANGATTRBYVALUE, kIndexRequestLen},
    {CMD_COUNTERS, 12},
    {CMD_DOMAINATTR, kIndexRequestLen},
    {CMD_DOMAINATTRBYVALUE, kIndexRequestLen},
    {CMD_LANGCOUNT, 12},
    {CMD_DOMAINCOUNT, 12},
    {CMD_BYE, 12},
};
// Length of a request (the fixed part of CMD_TEXT), 0 for unknown commands.
constexpr uint32_t RequestLengthOf(uint32_t dwCommand) {
    for (const ReplyLength &r : kRequests)
        if (r.dwCommand == dwCommand) return r.dwLen;
    return 0;
}

// Header fields in host order.
struct PacketHeader {
    uint32_t m_dwID = 0;
    uint32_t m_dwCommand = 0;
    uint32_t m_dwLen = 0;
};

// Byte access in the two orders of the protocol.
uint32_t GetBE32(const uint8_t *p);
uint16_t GetBE16(const uint8_t *p);
uint32_t GetLE32(const uint8_t *p);
void PutBE32(uint8_t *p, uint32_t v);
void PutBE16(uint8_t *p, uint16_t v);
void PutLE32(uint8_t *p, uint32_t v);
void PutLE16(uint8_t *p, uint16_t v);

PacketHeader ParseHeader(const uint8_t *p);
void WriteHeader(uint8_t *p, uint32_t dwCommand, uint32_t dwLen);

// Requests.
Packet BuildBare(uint32_t dwCommand);                    // header only
Packet BuildNumber(uint32_t dwCommand, int32_t nValue);  // index or value, BE
// CMD_VOICESUPPORTED / CMD_VOICEATTRBYID: the ID text up to its terminator,
// at most 40 bytes, then zeros.
Packet BuildVoiceId(uint32_t dwCommand, const char *pszVoiceID);
// szName may be null (sent empty); cut to 32 bytes.
Packet BuildFindVoice(int32_t nLanguage, const char *szName, int32_t nGender, int32_t nAge, int32_t nDomain);
// The settings record field by field and the session's audio format.
Packet BuildSetConfig(const VelaConfig &config, int32_t nFormat);
// The text without its terminator; its length is measured by the code page
// (twice the 16-bit units for 1200/1201). Empty packet when the text is too
// long for one packet.
Packet BuildText(const char *text, int32_t nCodePage);

// Replies. Each takes the whole packet, at least its kReplies length.
uint32_t ParseCode(const uint8_t *pkt);  // BE code or count at offset 12
struct CountersReply {
    uint32_t dwCode;
    uint32_t dwValue;
};
CountersReply ParseCounters(const uint8_t *pkt);
struct SupportedReply {
    uint32_t dwCode;
    uint32_t dwAnswer;
};
SupportedReply ParseVoiceSupported(const uint8_t *pkt);
struct FindVoiceReply {
    uint32_t dwCode;
    uint16_t wMatch;
    char szVoiceID[40];  // as sent, not necessarily terminated
};
FindVoiceReply ParseFindVoice(const uint8_t *pkt);
// Fills the record's fields from the reply (szDLLName becomes the server
// marker, nVersion stays); returns the server code (LE).
uint32_t ParseVoiceAttribute(const uint8_t *pkt, VelaVoiceAttribute *out);
uint32_t ParseLangAttribute(const uint8_t *pkt, VelaLanguageAttribute *out);
uint32_t ParseDomainAttribute(const uint8_t *pkt, VelaDomainAttribute *out);

// The text a voice record carries in szDLLName when the server answered.
constexpr char kServerDllName[] = "DLL on Server side.";

// An RSP_DATA, checked: its audio and records lie inside the packet.
struct DataBlock {
    uint32_t dwCode = 0;
    uint32_t dwBitsPerSample = 0;
    uint32_t dwUnused = 0;
    uint32_t dwAudioLen = 0;   // n; 0 ends synthesis
    uint32_t dwInfoCount = 0;  // k
    uint32_t dwReadPos = 0;
    const uint8_t *pAudio = nullptr;
    const uint8_t *pInfo = nullptr;
};
// False when the packet is shorter than its fixed part or its audio and
// records would reach past dwLen.
bool ParseDataBlock(const uint8_t *pkt, uint32_t dwLen, DataBlock *out);
// Copies min(*pdwLen, n) audio bytes (16-bit samples turned to host order)
// and, when pInfo is given, min(*pnInfo, k) records; writes both counts back.
void DeliverDataBlock(const DataBlock &block, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);
// The session result an end block (n = 0) stands for.
int32_t EndBlockResult(uint32_t dwCode);

// ---- The server's side: requests parsed, replies built. ----

// CMD_SETCONFIG back into a record and the audio format (the whole packet,
// kSetConfigLen bytes).
void ParseSetConfig(const uint8_t *pkt, VelaConfig *config, int32_t *pnFormat);
// CMD_VOICESUPPORTED / CMD_VOICEATTRBYID: the 40-byte ID field as a
// terminated text (41 bytes with the terminator).
struct VoiceIdRequest {
    char szVoiceID[kVoiceIdField + 1];
};
VoiceIdRequest ParseVoiceIdRequest(const uint8_t *pkt);
struct FindVoiceRequest {
    int32_t nLanguage;
    char szName[kFindNameField + 1];  // terminated
    int32_t nGender;
    int32_t nAge;
    int32_t nDomain;
};
FindVoiceRequest ParseFindVoiceRequest(const uint8_t *pkt);
// The index or value of CMD_VOICEATTR ... CMD_DOMAINATTRBYVALUE and the text
// length of CMD_TEXT: ParseCode (BE at offset 12).

// RSP_CONNECT, RSP_SETCONFIG, RSP_VOICECOUNT, RSP_LANGCOUNT,
// RSP_DOMAINCOUNT: one BE value at offset 12.
Packet BuildCodeReply(uint32_t dwCommand, uint32_t dwCode);
Packet BuildCountersReply(uint32_t dwCode, uint32_t dwValue);
Packet BuildVoiceSupportedReply(uint32_t dwCode, uint32_t dwAnswer);
Packet BuildFindVoiceReply(uint32_t dwCode, uint16_t wMatch, const char *pszVoiceID);
// The record's fields as ParseVoiceAttribute reads them (szDLLName and
// nVersion are not sent); a null record sends only the code.
Packet BuildVoiceAttributeReply(uint32_t dwCode, const VelaVoiceAttribute *attr);
Packet BuildLangAttributeReply(uint32_t dwCode, const VelaLanguageAttribute *attr);
Packet BuildDomainAttributeReply(uint32_t dwCode, const VelaDomainAttribute *attr);
// An RSP_DATA: nBits 16 sends the host-order samples in network order, any
// other value the bytes as they are; the insert-info records LE. Throws
// std::bad_alloc; dwLen must leave the packet length within 32 bits.
struct DataBlockOut {
    uint32_t dwCode = 0;
    uint32_t dwBitsPerSample = 0;
    uint32_t dwSamplesPerSec = 0;  // the field at offset 20
    uint32_t dwReadPos = 0;
    const void *pAudio = nullptr;
    uint32_t dwAudioLen = 0;
    const InsertInfo *pInfo = nullptr;
    uint32_t dwInfoCount = 0;
};
Packet BuildDataBlock(const DataBlockOut &block);
// The end block: no audio, the code (0, or SRV_LIBERROR | library error).
Packet BuildEndBlock(uint32_t dwCode);

}  // namespace vela
