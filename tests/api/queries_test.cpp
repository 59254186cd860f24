// The catalogue queries on the fixture library: counts, attribute records
// byte by byte, look-ups by value and ID, and the voice choice of
// Vela_FindVoice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "catalogue_fixture.h"

using namespace vela_test;

namespace {

// Checks the catalogue queries against known fixture data. Most tests run on a library the fixture
// has initialised; the two plain tests reset it themselves, one to query it uninitialised and one
// to add a language file before Init. Output records are filled with a byte pattern before a call
// and compared whole afterwards, which shows either that the call wrote the entire record or that
// a failing call wrote nothing. The later tests cover the voice choice, first through FindVoice
// and then through SelectVoice beneath it.
class Queries : public InitialisedLibrary {};

// Works for plain records alone, since it overwrites the object's bytes directly.
template <typename T>
void Fill(T *record, unsigned char byte) {
    memset(record, byte, sizeof *record);
}

// Padding and the bytes behind a string's terminator are compared too, so an expected record has
// to be zeroed before its fields are set.
template <typename T>
bool SameBytes(const T &a, const T &b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

TEST(QueriesBeforeInit, AnswerAsTheUninitialisedLibrary) {
    // No fixture initialises the library here, and the reset clears whatever an earlier test left
    // behind.
    ResetLibrary();
    VelaVoiceAttribute v;
    VelaLanguageAttribute l;
    VelaDomainAttribute d;
    char id[40];
    EXPECT_EQ(vela::inner::GetVoiceCount(), 0);
    EXPECT_EQ(vela::inner::GetLangCount(), 0);
    EXPECT_EQ(vela::inner::GetDomainCount(), 0);
    EXPECT_EQ(vela::inner::GetVoiceAttribute(0, &v), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::GetVoiceAttributeByID("93A47B28-FE41-4E99-9458-7A781484A467", &v), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::GetLangAttribute(0, &l), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::GetLangAttributeByValue(2052, &l), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::GetDomainAttribute(0, &d), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::GetDomainAttributeByValue(0, &d), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::FindVoice(-1, -1, -1, "", -1, id, nullptr), ERR_NOTINIT);
    EXPECT_EQ(vela::inner::IsVoiceSupported("93A47B28-FE41-4E99-9458-7A781484A467"), 0);
}

TEST_F(Queries, CountsMatchTheCatalogue) {
    // These counts set the limits used below: the last valid indexes are 7, 3 and 2.
    EXPECT_EQ(vela::inner::GetVoiceCount(), 8);
    EXPECT_EQ(vela::inner::GetLangCount(), 4);
    EXPECT_EQ(vela::inner::GetDomainCount(), 3);
}

TEST_F(Queries, VoiceAttributeIsFilledByteByByte) {
    VelaVoiceAttribute expected;
    memset(&expected, 0, sizeof expected);
    strcpy(expected.szName, "Xiaoling");
    strcpy(expected.szVoiceID, "93A47B28-FE41-4E99-9458-7A781484A467");
    expected.nVersion = 3;
    expected.nGender = 0;
    expected.nAge = 3;
    // The mask has one bit per domain value, so serving domain 3 gives 1 << 3 = 8.
    expected.dwDomainMask = 1u << 3;
    expected.nLanguage = 2052;
    // The vendor text is cut in mid-word after 31 characters, which with the terminator makes 32
    // bytes.
    strcpy(expected.szVendor, "Test Engines 4010 Speech Labora");
    strcpy(expected.szDLLName, (tree.path() + "/voices/eng/tts_4010.so").c_str());
    // The high half of a version word holds the first number of its pair: 4 << 16 is 4.0, and the
    // word below it is 1.0.
    expected.dwVersionMS = 4u << 16;
    expected.dwVersionLS = 1u << 16;

    VelaVoiceAttribute got;
    Fill(&got, 0xCC);  // every byte must be written
    ASSERT_EQ(vela::inner::GetVoiceAttribute(6, &got), ERR_NONE);
    EXPECT_TRUE(SameBytes(got, expected));
    Fill(&got, 0xCC);
    // A lower-case ID finds the same voice, and the record still carries the ID in upper case.
    ASSERT_EQ(vela::inner::GetVoiceAttributeByID("93a47b28-fe41-4e99-9458-7a781484a467", &got), ERR_NONE);
    EXPECT_TRUE(SameBytes(got, expected));

    // No definition version, an engine without a note.
    ASSERT_EQ(vela::inner::GetVoiceAttribute(5, &got), ERR_NONE);
    EXPECT_STREQ(got.szName, "Hanako");
    // 255 marks a definition without a version. An engine without a note leaves the vendor empty
    // and the version words 0.
    EXPECT_EQ(got.nVersion, 255);
    EXPECT_EQ(got.nAge, 2);
    EXPECT_STREQ(got.szVendor, "");
    EXPECT_EQ(got.dwVersionMS, 0u);
    EXPECT_EQ(std::string(got.szDLLName), tree.path() + "/voices/ja/tts_nonote.so");
}

TEST_F(Queries, BadIndexOrIdLeavesTheBufferUntouched) {
    VelaVoiceAttribute v, untouched;
    Fill(&v, 0x5A);
    Fill(&untouched, 0x5A);
    EXPECT_EQ(vela::inner::GetVoiceAttribute(7, &v), ERR_NONE);  // the last index
    // The successful call above has overwritten the record, so the pattern is restored before the
    // failing ones.
    Fill(&v, 0x5A);
    for (int32_t index : {-1, 8, 1 << 30}) EXPECT_EQ(vela::inner::GetVoiceAttribute(index, &v), ERR_INVALIDPARAM);
    // An unknown ID, one lacking its first hyphen and an empty one are refused alike.
    for (const char *id : {"C0000000-0000-0000-0000-000000000000", "93A47B28FE41-4E99-9458-7A781484A467", ""})
        EXPECT_EQ(vela::inner::GetVoiceAttributeByID(id, &v), ERR_INVALIDPARAM) << id;
    EXPECT_TRUE(SameBytes(v, untouched));

    VelaLanguageAttribute l, lUntouched;
    Fill(&l, 0x5A);
    Fill(&lUntouched, 0x5A);
    EXPECT_EQ(vela::inner::GetLangAttribute(4, &l), ERR_INVALIDPARAM);
    EXPECT_EQ(vela::inner::GetLangAttributeByValue(9999, &l), ERR_INVALIDPARAM);
    EXPECT_TRUE(SameBytes(l, lUntouched));
    VelaDomainAttribute d, dUntouched;
    Fill(&d, 0x5A);
    Fill(&dUntouched, 0x5A);
    EXPECT_EQ(vela::inner::GetDomainAttribute(3, &d), ERR_INVALIDPARAM);
    // 2 is a valid index but not a domain value: the domain at index 2 has the value 3.
    EXPECT_EQ(vela::inner::GetDomainAttributeByValue(2, &d), ERR_INVALIDPARAM);
    EXPECT_TRUE(SameBytes(d, dUntouched));
}

TEST_F(Queries, LanguageAndDomainAttributesAreFilledByteByByte) {
    VelaLanguageAttribute expected;
    memset(&expected, 0, sizeof expected);
    expected.nValue = 2052;
    // The name is UTF-8: two Chinese characters in six bytes.
    strcpy(expected.szName, "\xe4\xb8\xad\xe6\x96\x87");
    strcpy(expected.szEnglishName, "Chinese");
    strcpy(expected.szXMLLang, "zh-CN;zh");
    VelaLanguageAttribute got;
    Fill(&got, 0xCC);
    ASSERT_EQ(vela::inner::GetLangAttributeByValue(2052, &got), ERR_NONE);
    EXPECT_TRUE(SameBytes(got, expected));
    ASSERT_EQ(vela::inner::GetLangAttribute(0, &got), ERR_NONE);
    EXPECT_EQ(got.nValue, 1033);

    VelaDomainAttribute dExpected;
    memset(&dExpected, 0, sizeof dExpected);
    dExpected.nValue = 3;
    strcpy(dExpected.szName, "Xinwen");
    strcpy(dExpected.szEnglishName, "News");
    VelaDomainAttribute d;
    Fill(&d, 0xCC);
    ASSERT_EQ(vela::inner::GetDomainAttribute(2, &d), ERR_NONE);
    EXPECT_TRUE(SameBytes(d, dExpected));
    Fill(&d, 0xCC);
    ASSERT_EQ(vela::inner::GetDomainAttributeByValue(3, &d), ERR_NONE);
    EXPECT_TRUE(SameBytes(d, dExpected));
}

TEST(QueriesXmlLang, LongTagListIsCutTo255Characters) {
    ResetLibrary();
    LibraryTree tree;
    VelaCfg cfg("");
    const std::string tags = "ru-RU;" + std::string(253, 'x');  // 259 characters
    // Written before Init, which is when the definitions are read.
    WriteFile(tree.file("_Define_/russian.lid"),
              "<LanguageDef><Language><Value>1049</Value><Name>Russkiy</Name><EnglishName>Russian</EnglishName>"
              "<XMLLang>" +
                  tags + "</XMLLang></Language></LanguageDef>");
    ASSERT_EQ(vela::inner::Init(tree.path().c_str()), ERR_NONE);
    VelaLanguageAttribute got;
    Fill(&got, 0xCC);
    ASSERT_EQ(vela::inner::GetLangAttributeByValue(1049, &got), ERR_NONE);
    // Of the 259 characters 255 remain, leaving room for the terminator in 256 bytes. The language
    // can still be found by the first tag of its list, in either case.
    EXPECT_EQ(std::string(got.szXMLLang), tags.substr(0, 255));
    EXPECT_EQ(vela::LanguageValueByTag(vela::TheCatalogue(), "ru-ru"), 1049);
    ResetLibrary();
}

TEST_F(Queries, VoiceSupportParsesTheIdInEitherCase) {
    EXPECT_EQ(vela::inner::IsVoiceSupported("93a47b28-fe41-4e99-9458-7a781484a467"), 1);
    EXPECT_EQ(vela::inner::IsVoiceSupported("A0000000-0000-0000-0000-000000000003"), 1);
    EXPECT_EQ(vela::inner::IsVoiceSupported("93A47B28FE41-4E99-9458-7A781484A467"), 0);
    EXPECT_EQ(vela::inner::IsVoiceSupported("C0000000-0000-0000-0000-000000000000"), 0);
    EXPECT_EQ(vela::inner::IsVoiceSupported(nullptr), 0);
}

// One wish list with its expected outcome. A wish of -1, or an empty or null name, accepts
// anything.
struct FindCase {
    const char *what;
    int32_t language, gender, age;
    const char *name;
    int32_t domain;
    int32_t result;
    const char *voice;  // expected voice ID when result is ERR_NONE
    uint16_t level;     // expected match level (0xFFFF: flag left alone)
};

TEST_F(Queries, FindVoiceMeetsAsMuchOfTheWishListAsItCan) {
    // The wishes are tried in the order gender, age, name, domain, and the level tells how many
    // were met before the first miss: 0 for a missed gender, 1 for age, 2 for name, 3 for domain,
    // 4 for none. A missed name yields ERR_NOVOICE, while the other misses still yield a voice.
    // For a male "xiaoling" in 2052, gender and age are met and the name is not, so the level is
    // 2. Unknown languages or domains and values out of range fail before the level is written.
    const FindCase cases[] = {
        {"anything: the highest priority", -1, -1, -1, "", -1, ERR_NONE, "0C1B2A39-4857-6A7B-8C9D-AEBFC0D1E2F3", 4},
        {"null name is any", -1, -1, -1, nullptr, -1, ERR_NONE, "0C1B2A39-4857-6A7B-8C9D-AEBFC0D1E2F3", 4},
        {"priority tie: first in table order", 1033, 0, -1, "", -1, ERR_NONE, "A0000000-0000-0000-0000-000000000003",
         4},
        {"only a female voice for a male wish", 1041, 1, -1, "", -1, ERR_NONE, "B0000000-0000-0000-0000-000000000001",
         0},
        {"age missed", 1033, 1, 0, "", -1, ERR_NONE, "A0000000-0000-0000-0000-000000000002", 1},
        {"domain decides over priority", 2052, -1, -1, "", 3, ERR_NONE, "93A47B28-FE41-4E99-9458-7A781484A467", 4},
        {"domain nobody serves", 2052, -1, -1, "", 1, ERR_NONE, "0C1B2A39-4857-6A7B-8C9D-AEBFC0D1E2F3", 3},
        {"name ignoring case", -1, -1, -1, "XIAOLING", -1, ERR_NONE, "93A47B28-FE41-4E99-9458-7A781484A467", 4},
        {"name with a wrong gender", 2052, 1, -1, "xiaoling", -1, ERR_NOVOICE, nullptr, 2},
        {"name not of the language", 1033, -1, -1, "Xiaoling", -1, ERR_NOVOICE, nullptr, 2},
        {"name must match whole", -1, -1, -1, "Xiao", -1, ERR_NOVOICE, nullptr, 2},
        {"unknown language", 9999, -1, -1, "", -1, ERR_NOVOICE, nullptr, 0xFFFF},
        {"known language without voices", 1042, -1, -1, "", -1, ERR_NOVOICE, nullptr, 0xFFFF},
        {"unknown domain", -1, -1, -1, "", 5, ERR_NOVOICE, nullptr, 0xFFFF},
        {"gender out of range", -1, 3, -1, "", -1, ERR_NOVOICE, nullptr, 0xFFFF},
        {"age out of range", -1, -1, 5, "", -1, ERR_NOVOICE, nullptr, 0xFFFF},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.what);
        char id[40];
        memset(id, 0x5A, sizeof id);
        uint16_t level = 0xFFFF;
        int32_t r = vela::inner::FindVoice(c.language, c.gender, c.age, c.name, c.domain, id, &level);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(level, c.level);
        if (c.voice) {
            EXPECT_STREQ(id, c.voice);
            // The ID takes 36 characters and a terminator, indexes 0 to 36, so index 37 must keep
            // the pattern.
            EXPECT_EQ(id[37], 0x5A);  // 37 bytes written
        } else {
            EXPECT_EQ(id[0], 0x5A);
        }
    }
    char id[40];
    EXPECT_EQ(vela::inner::FindVoice(-1, -1, -1, "", -1, id, nullptr), ERR_NONE);
    // The level pointer may be null, as the call above shows, but the ID buffer is required.
    EXPECT_EQ(vela::inner::FindVoice(-1, -1, -1, "", -1, nullptr, nullptr), ERR_INVALIDPARAM);
}

TEST_F(Queries, SelectionTakesTheNthCandidateWhenAsked) {
    VelaGuid g;
    uint16_t level = 0;
    char id[37];
    // English female voices at level 4: Alice, Carol, Erin.
    ASSERT_TRUE(vela::SelectVoice(1033, nullptr, 1252, 0, -1, -1, 3, &g, &level));
    vela::FormatGuidText(g, id);
    EXPECT_STREQ(id, "A0000000-0000-0000-0000-000000000005");
    ASSERT_TRUE(vela::SelectVoice(1033, nullptr, 1252, 0, -1, -1, 1, &g, &level));
    vela::FormatGuidText(g, id);
    EXPECT_STREQ(id, "A0000000-0000-0000-0000-000000000001");
    // Fewer candidates than asked: the priority rule.
    ASSERT_TRUE(vela::SelectVoice(1033, nullptr, 1252, 0, -1, -1, 4, &g, &level));
    vela::FormatGuidText(g, id);
    EXPECT_STREQ(id, "A0000000-0000-0000-0000-000000000003");
    // A name in UTF-16 is read as characters.
    const char wide[] = {'b', 0, 'O', 0, 'b', 0, 0, 0};
    ASSERT_TRUE(vela::SelectVoice(-1, wide, 1200, -1, -1, -1, 0, &g, &level));
    EXPECT_EQ(level, 4);
    vela::FormatGuidText(g, id);
    EXPECT_STREQ(id, "A0000000-0000-0000-0000-000000000002");
}

}  // namespace
