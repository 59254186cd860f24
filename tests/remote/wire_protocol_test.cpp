// Packet bytes of the requests and the reading of replies, without sockets.
#include "remote/wire_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/runtime.h"
#include "script_server.h"

namespace {

using vela::Packet;
using vela_test::Bytes;

// The readers decode the bytes themselves instead of using the library's parsers, so a mistake
// made alike in building and parsing still shows. They do no range check: the offset must lie
// inside the packet.
uint32_t BE32(const Packet &p, size_t at) { return vela_test::GetBE32(Bytes(p.begin(), p.end()), at); }
uint16_t BE16(const Packet &p, size_t at) { return static_cast<uint16_t>((p[at] << 8) | p[at + 1]); }
uint16_t LE16(const Packet &p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }

// The length word at 8 counts the whole packet, header included, which is why a bare command is 12
// and not 0. The size is asserted first because the reads below index into the packet; a failed
// assertion leaves only this helper, and the calling test goes on.
void ExpectHeader(const Packet &p, uint32_t command, uint32_t len) {
    ASSERT_EQ(p.size(), len);
    EXPECT_EQ(BE32(p, 0), 0x5A5A5A5Au);
    EXPECT_EQ(BE32(p, 4), command);
    EXPECT_EQ(BE32(p, 8), len);
}

// The two bytes of a field differ in nearly all the values, so a swapped byte order or two
// exchanged neighbours cannot pass unnoticed.
TEST(WireRequests, SetConfigCarriesEveryFieldInItsOrder) {
    VelaConfig c = vela::DefaultConfig();
    c.wVersion = 0x0104;
    c.nCodePage = 1200;
    snprintf(c.VoiceID, sizeof c.VoiceID, "11111111-2222-3333-4444-555555555555");
    const int16_t values[] = {0x0102, 0x0203, 0x0304, 0x0405, 0x0506, 0x0607, 0x0708, 0x0809, 0x090A, 0x0A0B};
    // The order here is the order in the packet: entry i lies at 56 + 2 * i, so nDomain is at 56
    // and nIdleTime, entry 9, at 74. A field moved in this list makes the offsets checked below
    // wrong.
    int16_t *fields[] = {&c.nDomain,    &c.nPitch,   &c.nVolume,  &c.nSpeed,    &c.nPuncMode,
                         &c.nDigitMode, &c.nEngMode, &c.nTagMode, &c.nTryTimes, &c.nIdleTime};
    for (size_t i = 0; i < 10; ++i) *fields[i] = values[i];
    // Four different bytes show that the flag travels as a full 32-bit number and is not reduced
    // to 0 or 1.
    c.bAutoReconnect = 0x01020304;
    c.nVoiceStyle = 0x1112;
    c.nBackAudio = 0x1314;
    c.nBackAudioVolume = 0x1516;
    c.nBackAudioFlag = 0x1718;
    c.nVoiceBufSize = 0x191A;
    c.nInsertInfoSize = 0x1B1C;
    for (int i = 0; i < 6; ++i) c.wReserved[i] = static_cast<uint16_t>(0x2100 + i);

    // The second argument is not part of the record; it comes out at offset 104.
    const Packet p = vela::BuildSetConfig(c, 7);
    ExpectHeader(p, 0x1010, 108);
    EXPECT_EQ(BE16(p, 12), 0x0104);
    EXPECT_EQ(BE16(p, 14), 1200);
    // Reading up to the first zero works because the 36 characters fill 16 to 51 and byte 52 is
    // zero, as the next line checks.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[16])), c.VoiceID);
    EXPECT_EQ(p[16 + 36], 0);
    // nDomain .. nTryTimes big-endian, nIdleTime little-endian.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(BE16(p, 56 + 2 * i), static_cast<uint16_t>(values[i])) << i;
    // The byte order changes inside the run of fields: 0x0A0B lies here as 0B 0A, while nTryTimes
    // just before it, 0x090A, lies as 09 0A.
    EXPECT_EQ(LE16(p, 74), 0x0A0B);
    EXPECT_EQ(BE32(p, 76), 0x01020304u);
    // These six fill 80 to 91 and wReserved follows at 92 to 103, both little-endian; the last two
    // numbers are big-endian again.
    const uint16_t le[] = {0x1112, 0x1314, 0x1516, 0x1718, 0x191A, 0x1B1C};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(LE16(p, 80 + 2 * i), le[i]) << i;
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(LE16(p, 92 + 2 * i), 0x2100 + i) << i;
    EXPECT_EQ(BE16(p, 104), 7);
    EXPECT_EQ(BE16(p, 106), 0);
}

TEST(WireRequests, TextLengthFollowsTheCodePage) {
    const char narrow[] = "\xC4\xE3\xBA\xC3!";  // 5 bytes of code page 936
    // BuildText gets no length and finds the end by the terminator, which is not sent: 16 bytes
    // before the text and 5 of text make 21.
    Packet p = vela::BuildText(narrow, 936);
    ExpectHeader(p, 0x1015, 21);
    EXPECT_EQ(BE32(p, 12), 5u);
    EXPECT_EQ(0, memcmp(&p[16], narrow, 5));

    const char16_t wide[] = u"Hello";  // 5 UTF-16 code units
    // With code page 1200 the end is a 16-bit zero and the length still counts bytes: 5 units give
    // 10, and 16 + 10 = 26. A search for a single zero byte would stop inside the first character,
    // since 'H' is 48 00 on a little-endian host.
    p = vela::BuildText(reinterpret_cast<const char *>(wide), 1200);
    ExpectHeader(p, 0x1015, 26);
    EXPECT_EQ(BE32(p, 12), 10u);
    EXPECT_EQ(0, memcmp(&p[16], wide, 10));
}

TEST(WireRequests, FindVoiceCutsTheNameAt32Bytes) {
    const std::string name(40, 'N');
    Packet p = vela::BuildFindVoice(2052, name.c_str(), 1, 3, 4);
    ExpectHeader(p, 0x1014, 104);
    EXPECT_EQ(BE32(p, 12), 2052u);
    // The length is given because a name that fills the field has no zero after it; the next
    // number follows directly.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[16]), 32), name.substr(0, 32));
    EXPECT_EQ(BE32(p, 48), 1u);  // right after the 32 bytes: no terminator inside
    EXPECT_EQ(BE32(p, 52), 3u);
    EXPECT_EQ(BE32(p, 56), 4u);
    for (size_t i = 60; i < 104; ++i) EXPECT_EQ(p[i], 0) << i;

    // A null name is allowed and leaves the name field empty.
    p = vela::BuildFindVoice(1033, nullptr, 0, 0, 0);
    EXPECT_EQ(p[16], 0);
}

TEST(WireRequests, NumbersAndVoiceIds) {
    Packet p = vela::BuildNumber(0x1019, -2);
    ExpectHeader(p, 0x1019, 16);
    // The value is signed and goes out in two's complement, so -2 becomes FF FF FF FE.
    EXPECT_EQ(BE32(p, 12), 0xFFFFFFFEu);

    const std::string longId(50, 'x');
    // The ID field is 40 bytes, from 12 to the end at 52. Of the 50 characters 40 are sent and no
    // terminator; a shorter ID, as below, is followed by zero.
    p = vela::BuildVoiceId(0x1018, longId.c_str());
    ExpectHeader(p, 0x1018, 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[12]), 40), longId.substr(0, 40));
    p = vela::BuildVoiceId(0x1018, "ab");
    EXPECT_EQ(p[13], 'b');
    EXPECT_EQ(p[14], 0);

    ExpectHeader(vela::BuildBare(0x1100), 0x1100, 12);
}

TEST(WireReplies, VoiceAttributeFieldMap) {
    Bytes b = vela_test::Header(0x4012, 144);
    // The result code of this reply is little-endian, unlike the big-endian numbers after it and
    // unlike the code at the same offset in the domain reply.
    vela_test::PutLE32(b, 12, 0x01020304);
    memcpy(&b[16], "Alice", 5);
    memcpy(&b[48], std::string(40, 'G').data(), 40);  // longer than the record's field
    // Gender and age take 32 bits in the packet but only the low 16 reach the record: 0x00070001
    // is read as 1 and 0x00080003 as 3.
    vela_test::PutBE32(b, 88, 0x00070001);
    vela_test::PutBE32(b, 92, 0x00080003);
    vela_test::PutBE32(b, 96, 0x80000001);
    vela_test::PutBE32(b, 100, 1033);
    memcpy(&b[104], "Vendor", 6);
    // The low version half comes before the high one, at 136 and 140; distinct values would reveal
    // an exchange.
    vela_test::PutBE32(b, 136, 0x00050006);
    vela_test::PutBE32(b, 140, 0x00030004);

    VelaVoiceAttribute a;
    // The fill pattern shows which fields the parser leaves alone, and it makes a missing
    // terminator visible where zeroed memory would hide it.
    memset(&a, 0x55, sizeof a);
    EXPECT_EQ(vela::ParseVoiceAttribute(b.data(), &a), 0x01020304u);
    EXPECT_STREQ(a.szName, "Alice");
    // The field in the packet has no zero among its 40 bytes, so the parser has to stop by itself:
    // 38 characters are kept and a terminator is added.
    EXPECT_EQ(std::string(a.szVoiceID), std::string(38, 'G'));
    EXPECT_EQ(a.nVersion, 0x55);  // left as the caller had it
    EXPECT_EQ(a.nGender, 1);
    EXPECT_EQ(a.nAge, 3);
    EXPECT_EQ(a.dwDomainMask, 0x80000001u);
    EXPECT_EQ(a.nLanguage, 1033);
    EXPECT_STREQ(a.szVendor, "Vendor");
    // This text is nowhere in the packet; the parser supplies it.
    EXPECT_STREQ(a.szDLLName, "DLL on Server side.");
    EXPECT_EQ(a.dwVersionLS, 0x00050006u);
    EXPECT_EQ(a.dwVersionMS, 0x00030004u);
}

TEST(WireReplies, LanguageAndDomainTextsStayInsideTheirFields) {
    Bytes b = vela_test::Header(0x4017, 340);
    vela_test::PutBE32(b, 16, 2052);
    // All 32 bytes are taken and the next field starts right behind them. A copy up to the first
    // zero would run on into "Chinese"; the parser keeps 31 characters and ends the text itself.
    memset(&b[20], 'a', 32);
    memcpy(&b[52], "Chinese", 7);
    // 84 + 256 = 340 is the end of the packet, so reading on in search of a terminator would leave
    // the buffer.
    memset(&b[84], 'x', 256);
    VelaLanguageAttribute l;
    EXPECT_EQ(vela::ParseLangAttribute(b.data(), &l), 0u);
    EXPECT_EQ(l.nValue, 2052);
    EXPECT_EQ(strlen(l.szName), 31u);
    EXPECT_STREQ(l.szEnglishName, "Chinese");
    EXPECT_EQ(strlen(l.szXMLLang), 255u);

    Bytes d = vela_test::Header(0x4019, 84);
    vela_test::PutBE32(d, 12, 5);
    vela_test::PutBE32(d, 16, 3);
    memcpy(&d[20], "News", 4);
    VelaDomainAttribute dom;
    EXPECT_EQ(vela::ParseDomainAttribute(d.data(), &dom), 5u);
    EXPECT_EQ(dom.nValue, 3);
    EXPECT_STREQ(dom.szName, "News");
}

TEST(WireReplies, DataBlockIsClippedToTheCallersCapacity) {
    Bytes audio(6000);
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i);
    // The last argument is the bits per sample; with 8 the audio is copied as it is, which allows
    // the plain memcmp below.
    const Bytes b = vela_test::DataReply(audio, {{1, 77, 12}, {0, 88, 4000}}, 321, 0, 8);
    vela::DataBlock block;
    ASSERT_TRUE(vela::ParseDataBlock(b.data(), static_cast<uint32_t>(b.size()), &block));
    std::vector<uint8_t> out(4096);
    // The length goes in as the capacity in bytes and comes back as the bytes delivered. The
    // record count below works the same way, in records.
    uint32_t len = 4096;
    InsertInfo info[4] = {};
    int32_t count = 1;
    vela::DeliverDataBlock(block, out.data(), &len, info, &count);
    EXPECT_EQ(len, 4096u);
    EXPECT_EQ(0, memcmp(out.data(), audio.data(), 4096));
    // The records are found behind the full 6000 bytes of audio, not behind the 4096 that were
    // delivered.
    ASSERT_EQ(count, 1);  // records clipped to the caller's count, read from 36 + 6000
    EXPECT_EQ(info[0].nInfoType, 1u);
    EXPECT_EQ(info[0].dwInfoValue, 77u);
    EXPECT_EQ(info[0].dwInfoOffset, 12u);
    EXPECT_EQ(block.dwReadPos, 321u);
}

TEST(WireReplies, SixteenBitAudioTurnsToHostOrder) {
    // Two whole samples and one odd byte. The samples are big-endian in the packet, so 12 34 must
    // come out as 0x1234 whatever the host's order.
    const Bytes b = vela_test::DataReply({0x12, 0x34, 0xAB, 0xCD, 0x01}, {}, 0, 0, 16);
    vela::DataBlock block;
    ASSERT_TRUE(vela::ParseDataBlock(b.data(), static_cast<uint32_t>(b.size()), &block));
    int16_t out[3] = {};
    uint32_t len = 6;
    vela::DeliverDataBlock(block, out, &len, nullptr, nullptr);
    // The odd last byte is delivered and counted, too, although it makes no whole sample.
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(out[0], 0x1234);
    EXPECT_EQ(static_cast<uint16_t>(out[1]), 0xABCD);

    // A cut in the middle of a sample keeps the first byte of the host-order sample.
    uint8_t cut[3] = {};
    len = 3;
    vela::DeliverDataBlock(block, cut, &len, nullptr, nullptr);
    EXPECT_EQ(len, 3u);
    // On a little-endian host 0xABCD lies in memory as CD AB, so the third byte is CD. Copying the
    // packet's bytes first and swapping whole pairs afterwards would leave AB here.
    EXPECT_EQ(cut[2], 0xCD);
}

TEST(WireReplies, DataBlockFieldsMustLieInsideThePacket) {
    Bytes b = vela_test::DataReply(Bytes(100), {{0, 0, 0}});
    vela::DataBlock block;
    // The honest packet is accepted first: 36 bytes before the audio, 100 of audio and one record
    // of 12 make 148. The refusals below are then due to the altered numbers alone.
    EXPECT_TRUE(vela::ParseDataBlock(b.data(), static_cast<uint32_t>(b.size()), &block));
    const struct {
        uint32_t audio, records;
    } lies[] = {{101, 1}, {100, 2}, {0xFFFFFFFFu, 0}, {0, 0x20000000u}, {0xFFFFFFF0u, 0x15555556u}};
    // The first two lies are one byte and one record too many. The others need sums wider than 32
    // bits: 36 + 0xFFFFFFFF wraps to 35, and in the last pair 0x15555556 * 12 wraps to 8 and the
    // whole sum to 28, which would seem to fit into the 148 bytes.
    for (const auto &l : lies) {
        vela_test::PutBE32(b, 24, l.audio);
        vela_test::PutBE32(b, 28, l.records);
        EXPECT_FALSE(vela::ParseDataBlock(b.data(), static_cast<uint32_t>(b.size()), &block)) << l.audio;
    }
    EXPECT_FALSE(vela::ParseDataBlock(b.data(), 35, &block));
}

// With 0xA003 in the upper half, the lower half is the library's own error number and is passed
// through: 0xA0030018 gives error 24. 0 and 0xA0050001 count as success, and the remaining codes
// here become ERR_SYNTEXT.
TEST(WireReplies, EndCodes) {
    const struct {
        uint32_t code;
        int32_t result;
    } cases[] = {{0, ERR_NONE},
                 {0xA0050001u, ERR_NONE},
                 {0xA003001Bu, ERR_INVALIDPARAM},
                 {0xA0030018u, ERR_NOVOICE},
                 {0xA0040001u, ERR_SYNTEXT},
                 {1, ERR_SYNTEXT}};
    for (const auto &c : cases) EXPECT_EQ(vela::EndBlockResult(c.code), c.result) << std::hex << c.code;
}

TEST(WireReplies, FixedReplyLengths) {
    EXPECT_EQ(vela::ReplyLengthOf(vela::RSP_VOICEATTR), 144u);
    EXPECT_EQ(vela::ReplyLengthOf(vela::RSP_LANGATTR), 340u);
    EXPECT_EQ(vela::ReplyLengthOf(vela::RSP_FINDVOICE), 58u);
    // 0 stands for a reply without a fixed length: a data block's size depends on its audio and
    // records.
    EXPECT_EQ(vela::ReplyLengthOf(vela::RSP_DATA), 0u);
}

}  // namespace

// The server's side reads back what the client's side writes, field by
// field, and the client reads back every reply the server builds.
TEST(WireServerSide, SetConfigReadsBackTheRecordAndFormat) {
    VelaConfig c = vela::DefaultConfig();
    c.nCodePage = 1201;
    snprintf(c.VoiceID, sizeof c.VoiceID, "11111111-2222-3333-4444-555555555555");
    c.nDomain = 3;
    c.nPitch = 1;
    c.nVolume = 2;
    c.nSpeed = 9;
    c.nIdleTime = 0x0A0B;
    c.bAutoReconnect = 0x01020304;
    c.nBackAudioFlag = 0x1718;
    // A negative value shows that the sign survives the 16-bit field: -2 travels as 0xFFFE and
    // must not come back as 65534.
    c.nVoiceBufSize = -2;
    c.wReserved[5] = 0x2105;
    VelaConfig back{};
    int32_t nFormat = -1;
    // The packet is a temporary that is gone after this statement, so the parser has to copy what
    // it reads into the record.
    vela::ParseSetConfig(vela::BuildSetConfig(c, 10).data(), &back, &nFormat);
    // Comparing the records as raw memory covers fields not set above as well. A field added to
    // VelaConfig but not carried in the packet fails here as soon as its value is not zero.
    EXPECT_EQ(memcmp(&back, &c, sizeof c), 0);
    EXPECT_EQ(nFormat, 10);
}

TEST(WireServerSide, RequestFieldsReadBack) {
    // ParseCode reads the number at offset 12, the place of a request's number and of a reply's
    // result code alike, so it serves both directions.
    EXPECT_EQ(vela::ParseCode(vela::BuildNumber(vela::CMD_LANGATTRBYVALUE, -7).data()), static_cast<uint32_t>(-7));
    const std::string id = "93A47B28-FE41-4E99-9458-7A781484A467";
    EXPECT_EQ(std::string(
                  vela::ParseVoiceIdRequest(vela::BuildVoiceId(vela::CMD_VOICEATTRBYID, id.c_str()).data()).szVoiceID),
              id);
    // A full 40-byte field still reads back terminated.
    const std::string forty(40, 'x');
    EXPECT_EQ(
        std::string(
            vela::ParseVoiceIdRequest(vela::BuildVoiceId(vela::CMD_VOICESUPPORTED, forty.c_str()).data()).szVoiceID),
        forty);
    const std::string name(40, 'n');
    const vela::FindVoiceRequest f =
        vela::ParseFindVoiceRequest(vela::BuildFindVoice(2052, name.c_str(), 1, 3, 17).data());
    EXPECT_EQ(f.nLanguage, 2052);
    // The 32 bytes fill the field in the packet without a zero, so the parser must add the
    // terminator this comparison relies on.
    EXPECT_EQ(std::string(f.szName), name.substr(0, 32));
    EXPECT_EQ(f.nGender, 1);
    EXPECT_EQ(f.nAge, 3);
    EXPECT_EQ(f.nDomain, 17);
    for (const vela::ReplyLength &r : vela::kRequests) {
        // The text request is left to the check after the loop: its table entry covers only the
        // part before the text, 16 bytes, so five characters make 21.
        if (r.dwCommand == vela::CMD_TEXT) continue;
        EXPECT_GE(r.dwLen, 12u);
    }
    EXPECT_EQ(vela::BuildText("abcde", 936).size(), vela::RequestLengthOf(vela::CMD_TEXT) + 5);
}

TEST(WireServerSide, RepliesReadBackAsTheRecords) {
    VelaVoiceAttribute v{};
    snprintf(v.szName, sizeof v.szName, "Mandarin Female");
    snprintf(v.szVoiceID, sizeof v.szVoiceID, "93A47B28-FE41-4E99-9458-7A781484A467");
    v.nGender = 1;
    v.nAge = 3;
    v.dwDomainMask = 0x80000001u;
    v.nLanguage = 2052;
    // 31 characters and a terminator fill the 32 bytes from 104 to 135; this is the longest vendor
    // that fits with its terminator.
    snprintf(v.szVendor, sizeof v.szVendor, "%s", std::string(31, 'v').c_str());
    v.dwVersionMS = 0x00040001;
    v.dwVersionLS = 0x00020003;
    const Packet pv = vela::BuildVoiceAttributeReply(0, &v);
    // The builder and the length table must agree; the sizes are asserted before the parser reads
    // at fixed offsets.
    ASSERT_EQ(pv.size(), vela::ReplyLengthOf(vela::RSP_VOICEATTR));
    VelaVoiceAttribute vb{};
    EXPECT_EQ(vela::ParseVoiceAttribute(pv.data(), &vb), 0u);
    EXPECT_STREQ(vb.szName, v.szName);
    EXPECT_STREQ(vb.szVoiceID, v.szVoiceID);
    EXPECT_STREQ(vb.szVendor, v.szVendor);
    EXPECT_EQ(vb.nGender, v.nGender);
    EXPECT_EQ(vb.nAge, v.nAge);
    EXPECT_EQ(vb.dwDomainMask, v.dwDomainMask);
    EXPECT_EQ(vb.nLanguage, v.nLanguage);
    EXPECT_EQ(vb.dwVersionMS, v.dwVersionMS);
    EXPECT_EQ(vb.dwVersionLS, v.dwVersionLS);
    // A reply that reports a failure may be built without a record, and the code still comes
    // through.
    EXPECT_EQ(vela::ParseVoiceAttribute(vela::BuildVoiceAttributeReply(vela::SRV_NOTFOUND, nullptr).data(), &vb),
              vela::SRV_NOTFOUND);

    // The empty strings set the arrays to zero throughout, so the bytes behind each text are
    // defined when the whole record is compared.
    VelaLanguageAttribute l{2052, "", "", ""};
    snprintf(l.szName, sizeof l.szName, "Chinese");
    snprintf(l.szEnglishName, sizeof l.szEnglishName, "Chinese (Mandarin)");
    snprintf(l.szXMLLang, sizeof l.szXMLLang, "%s", std::string(255, 'z').c_str());
    VelaLanguageAttribute lb{};
    EXPECT_EQ(vela::ParseLangAttribute(vela::BuildLangAttributeReply(0, &l).data(), &lb), 0u);
    EXPECT_EQ(memcmp(&lb, &l, sizeof l), 0);

    VelaDomainAttribute d{31, "", ""};
    snprintf(d.szName, sizeof d.szName, "news");
    snprintf(d.szEnglishName, sizeof d.szEnglishName, "News");
    VelaDomainAttribute db{};
    // The code and the record are independent: a record given along with a failure code is still
    // sent and read back.
    EXPECT_EQ(vela::ParseDomainAttribute(vela::BuildDomainAttributeReply(vela::SRV_INVALIDPARAM, &d).data(), &db),
              vela::SRV_INVALIDPARAM);
    EXPECT_EQ(memcmp(&db, &d, sizeof d), 0);

    const vela::FindVoiceReply f =
        vela::ParseFindVoice(vela::BuildFindVoiceReply(0, 3, "93A47B28-FE41-4E99-9458-7A781484A467").data());
    EXPECT_EQ(f.wMatch, 3);
    // The match is a 16-bit number at 16, so the ID begins at 18 and its 40 bytes end the packet
    // at 58. The length is given here so that the check does not depend on a terminator.
    EXPECT_EQ(std::string(f.szVoiceID, 36), "93A47B28-FE41-4E99-9458-7A781484A467");
    EXPECT_EQ(vela::ParseCounters(vela::BuildCountersReply(5, 7).data()).dwValue, 7u);
    EXPECT_EQ(vela::ParseVoiceSupported(vela::BuildVoiceSupportedReply(0, 1).data()).dwAnswer, 1u);
    EXPECT_EQ(vela::ParseCode(vela::BuildCodeReply(vela::RSP_CONNECT, vela::SRV_REFUSED).data()), vela::SRV_REFUSED);
}

TEST(WireServerSide, DataBlocksReadBackInHostOrder) {
    const uint16_t samples[] = {0x0102, 0xFFFE, 0x8000, 0x7FFF};
    const InsertInfo info[] = {{0, 12, 0}, {1, 40, 6}};
    // With 16 bits the builder turns the samples to big-endian and the delivery turns them back;
    // with 8 bits both must leave the bytes alone. If only one side looked at the sample size, one
    // of the two rounds would fail.
    for (uint32_t bits : {16u, 8u}) {
        vela::DataBlockOut out;
        out.dwBitsPerSample = bits;
        out.dwSamplesPerSec = 16000;
        out.dwReadPos = 33;
        out.pAudio = samples;
        // The length is in bytes, 8 for the four samples.
        out.dwAudioLen = sizeof samples;
        out.pInfo = info;
        out.dwInfoCount = 2;
        const Packet p = vela::BuildDataBlock(out);
        vela::DataBlock in;
        ASSERT_TRUE(vela::ParseDataBlock(p.data(), static_cast<uint32_t>(p.size()), &in));
        // The sample rate set on the way out arrives in the field named dwUnused.
        EXPECT_EQ(in.dwUnused, 16000u);
        EXPECT_EQ(in.dwReadPos, 33u);
        uint16_t back[4] = {};
        uint32_t len = sizeof back;
        InsertInfo infoBack[4] = {};
        // There is room for four records, and the count comes back as the two that were sent.
        int32_t nInfo = 4;
        vela::DeliverDataBlock(in, back, &len, infoBack, &nInfo);
        EXPECT_EQ(len, sizeof samples);
        EXPECT_EQ(memcmp(back, samples, sizeof samples), 0) << bits;
        ASSERT_EQ(nInfo, 2);
        EXPECT_EQ(memcmp(infoBack, info, sizeof info), 0);
    }
    vela::DataBlock end;
    // An end block has the layout of a data block with no audio, so the same parser reads it and
    // the code tells how the session ended. The error number is combined into the code here and
    // taken out again by EndBlockResult.
    const Packet e = vela::BuildEndBlock(vela::SRV_LIBERROR | ERR_NOVOICE);
    ASSERT_TRUE(vela::ParseDataBlock(e.data(), static_cast<uint32_t>(e.size()), &end));
    EXPECT_EQ(end.dwAudioLen, 0u);
    EXPECT_EQ(vela::EndBlockResult(end.dwCode), ERR_NOVOICE);
}
