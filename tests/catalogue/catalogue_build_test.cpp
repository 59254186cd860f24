// Building the catalogue from the fixture tree: what each kind of file adds,
// which files are refused and reported, the table orders, the resource
// language directory and the PATH extension.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/guid.h"
#include "catalogue_fixture.h"
#include "engine/loaded_engines.h"

using namespace vela_test;

namespace {

// Builds the process-wide catalogue from a fixture directory tree and checks its tables, the log
// and the PATH variable. Each test calls BuildCatalogue with the tree's root and a resource
// language, and only then reads TheCatalogue or the index lookups, since both reflect the latest
// build. Lookups that return an index or a value report a miss as a negative number. Voices refer
// to engines by position in the engines table, so several voices can share one entry.
std::vector<std::string> VoiceNames() {
    std::vector<std::string> names;
    for (const auto &v : vela::TheCatalogue().voices) names.push_back(v->szName);
    return names;
}

// A missing name is recorded as a failure and falls back to the first voice, so the caller still
// gets a valid reference. With no voices at all, at() throws. The reference points into the
// catalogue, so use it before the next clear or build.
const vela::VoiceEntry &Voice(const char *name) {
    int32_t i = vela::VoiceIndexByName(vela::TheCatalogue(), name);
    EXPECT_GE(i, 0) << name;
    return *vela::TheCatalogue().voices.at(static_cast<size_t>(i < 0 ? 0 : i));
}

// Members are destroyed in reverse order: the cleaner goes first, while the log capture and the
// files of the tree still exist.
class CatalogueBuild : public ::testing::Test {
protected:
    LibraryTree tree;
    LogCapture log;
    CatalogueCleaner cleaner;
};

// The expected voice order shows each sort key at work: Xiaoling stands before Dawei against the
// alphabet because gender ranks above name, and bob stands before Frank although a plain byte
// comparison would put the capital first.
TEST_F(CatalogueBuild, TablesHoldEveryValidDefinitionInSortedOrder) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    const vela::Catalogue &cat = vela::TheCatalogue();

    std::vector<int32_t> langs;
    for (const auto &l : cat.languages) langs.push_back(l.nValue);
    EXPECT_EQ(langs, (std::vector<int32_t>{1033, 1041, 1042, 2052}));
    std::vector<int32_t> domains;
    for (const auto &d : cat.domains) domains.push_back(d.nValue);
    EXPECT_EQ(domains, (std::vector<int32_t>{0, 1, 3}));
    // Language, then gender, then name ignoring case.
    EXPECT_EQ(VoiceNames(),
              (std::vector<std::string>{"Alice", "Carol", "Erin", "bob", "Frank", "Hanako", "Xiaoling", "Dawei"}));
    // ASSERT rather than EXPECT, because element 0 is read next and must exist.
    ASSERT_EQ(cat.extractors.size(), 1u);
    EXPECT_EQ(std::string(cat.extractors[0].szLibPath), tree.path() + "/voices/ext/pdf.so");
    EXPECT_STREQ(cat.extractors[0].szExt, "pdf");
    ASSERT_EQ(cat.coders.size(), 1u);
    EXPECT_STREQ(cat.coders[0].szLibPath, "/opt/coders/mp3.so");
    EXPECT_EQ(cat.coders[0].nFormat, 11);
}

TEST_F(CatalogueBuild, LanguageAndDomainFieldsAreReadVerbatim) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    // A negative index turns into a huge size_t, so at() throws instead of reading outside the
    // table.
    const auto &zh =
        vela::TheCatalogue().languages.at(static_cast<size_t>(vela::LanguageIndexByValue(vela::TheCatalogue(), 2052)));
    EXPECT_STREQ(zh.szName, "\xe4\xb8\xad\xe6\x96\x87");
    EXPECT_STREQ(zh.szEnglishName, "Chinese");
    EXPECT_STREQ(zh.szXMLLang, "zh-CN;zh");
    // The tag field is a list split at semicolons, here zh-CN and zh. A tag must match a whole
    // entry, ignoring case: ZH matches the second, while zh-C is only the start of the first and
    // gives -1.
    EXPECT_EQ(vela::LanguageValueByTag(vela::TheCatalogue(), "ZH"), 2052);
    EXPECT_EQ(vela::LanguageValueByTag(vela::TheCatalogue(), "en-us"), 1033);
    EXPECT_EQ(vela::LanguageValueByTag(vela::TheCatalogue(), "zh-C"), -1);
    EXPECT_EQ(vela::LanguageValueByEnglishName(vela::TheCatalogue(), "japanese"), 1041);
    EXPECT_EQ(vela::DomainValueByEnglishName(vela::TheCatalogue(), "NEWS"), 3);
    EXPECT_EQ(vela::DomainValueByEnglishName(vela::TheCatalogue(), "Sports"), -1);
}

TEST_F(CatalogueBuild, VoiceEntriesCarryTheirDefinitionsAndDefaults) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    const vela::VoiceEntry &x = Voice("XIAOLING");
    // 36 characters of GUID text and the terminator.
    char id[37];
    vela::FormatGuidText(x.guid, id);
    EXPECT_STREQ(id, "93A47B28-FE41-4E99-9458-7A781484A467");  // written in lower case
    EXPECT_EQ(x.nLanguage, 2052);
    EXPECT_EQ(x.nGender, 0);
    EXPECT_EQ(x.nAge, 3);
    EXPECT_EQ(x.nPriority, 10);
    EXPECT_EQ(x.wVersion, 3);
    EXPECT_STREQ(x.szExtraInfo, "cmn-latn-pinyin");
    // The domain's value is the bit number, so domain 3 gives 1 << 3 = 8.
    EXPECT_EQ(x.dwDomainMask, 1u << 3);  // news.vdd
    // Taken by nobody yet (engine/ keeps the counts).
    EXPECT_EQ(vela::VoiceLoadCount(vela::VoiceIndexByName(vela::TheCatalogue(), "XIAOLING")), 0);

    // No Age, Priority or VID_Ver3: adult, priority 0, version 0xFFFF.
    const vela::VoiceEntry &alice = Voice("alice");
    EXPECT_EQ(alice.nGender, 0);  // "female" in lower case
    EXPECT_EQ(alice.nAge, 3);
    EXPECT_EQ(alice.nPriority, 0);
    EXPECT_EQ(alice.wVersion, 0xFFFF);
    EXPECT_EQ(alice.dwDomainMask, 0u);
    EXPECT_EQ(Voice("bob").nAge, 2);
    // The pair naming Frank came before Frank was read: refused.
    EXPECT_EQ(Voice("Frank").dwDomainMask, 0u);
}

TEST_F(CatalogueBuild, VoicesOfOneLibraryShareAnEngineEntry) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    const auto &engines = vela::TheCatalogue().engines;
    // Later lines index the table directly, so the test stops here if the count is wrong. Entries
    // stand in the order they were made, not sorted.
    ASSERT_EQ(engines.size(), 4u);
    // Made by the first voice file that reached its DLL element (bad_age.vid,
    // refused later for its age); eng\TTS_4010.so of Dawei matches ignoring case.
    EXPECT_EQ(std::string(engines[0].szLibPath), tree.path() + "/voices/eng/tts_4010.so");
    EXPECT_EQ(Voice("Xiaoling").nEngineIndex, 0);
    EXPECT_EQ(Voice("Dawei").nEngineIndex, 0);
    EXPECT_EQ(std::string(engines[1].szLibPath), tree.path() + "/voices/english/tts_260.so");
    EXPECT_EQ(Voice("Alice").nEngineIndex, Voice("bob").nEngineIndex);
    EXPECT_STREQ(engines[2].szLibPath, "C:/engines/tts.dll");  // drive letter: used unchanged
    // The path differs from the stored one in letter case only, and the lookup still finds entry
    // 3.
    EXPECT_EQ(vela::EngineIndexByPath(vela::TheCatalogue(), (tree.path() + "/VOICES/ja/TTS_NONOTE.so").c_str()), 3);

    // Each version word packs two numbers, the first in the high half: 4 and 0 give 4 * 65536 =
    // 262144 here, and 1 and 0 give 65536 in the low word.
    EXPECT_EQ(engines[0].dwVersionMS, (4u << 16) | 0u);
    EXPECT_EQ(engines[0].dwVersionLS, (1u << 16) | 0u);
    EXPECT_STREQ(engines[0].szCompany, "Test Engines 4010 Speech Labora");  // 31 characters
    EXPECT_EQ(engines[1].dwVersionMS, (260u << 16) | 0u);
    // An engine without version details keeps its entry, with zeros and an empty company, so
    // voices can still refer to it.
    for (int i : {2, 3}) {  // missing file, file without a note
        EXPECT_EQ(engines[static_cast<size_t>(i)].dwVersionMS, 0u);
        EXPECT_EQ(engines[static_cast<size_t>(i)].dwVersionLS, 0u);
        EXPECT_STREQ(engines[static_cast<size_t>(i)].szCompany, "");
    }
    // Loaded state is looked up by the same index as the engines table.
    for (size_t i = 0; i < engines.size(); ++i)  // nothing is loaded
        EXPECT_EQ(vela::LoadedEngineState(static_cast<int32_t>(i)).hLibrary, nullptr);
}

TEST_F(CatalogueBuild, MalformedFilesAreReportedByKindAndPath) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    // Each row is the kind named in the log line and the file's path below the tree.
    const std::string refused[][2] = {
        {"LID", "/_Define_/broken.lid"}, {"DID", "/_Define_/broken.did"},     {"VID", "/voices/bad_gender.vid"},
        {"VID", "/voices/bad_age.vid"},  {"VID", "/voices/bad_priority.vid"}, {"VID", "/voices/bad_guid.vid"},
        {"VID", "/voices/klingon.vid"},  {"VDD", "/voices/early.Vdd"},        {"VDD", "/voices/unknown_domain.vdd"},
        {"TEC", "/voices/broken.tec"},   {"ACC", "/voices/broken.acc"},
    };
    const std::string text = log.Text();
    for (const auto &r : refused) {
        std::string line = "Find " + r[0] + " File " + tree.path() + r[1] + ", But Parse Error!";
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The leading slash and trailing comma tie the search to a complete file name. frank.vid is
    // good in itself, even though early.Vdd, which names that voice too soon, is refused.
    for (const char *good : {"languages.lid", "mandarin.vid", "news.vdd", "pdf.tec", "mp3.acc", "frank.vid"})
        EXPECT_EQ(text.find(std::string("/") + good + ", But"), std::string::npos) << good;
    // The language before the faulty one stays; the one after is never read.
    EXPECT_GE(vela::LanguageIndexByValue(vela::TheCatalogue(), 1042), 0);
    EXPECT_LT(vela::LanguageIndexByValue(vela::TheCatalogue(), 1043), 0);
    EXPECT_LT(vela::LanguageIndexByValue(vela::TheCatalogue(), 1044), 0);
    EXPECT_LT(vela::VoiceIndexByName(vela::TheCatalogue(), "Unknowngender"), 0);
    EXPECT_LT(vela::VoiceIndexByName(vela::TheCatalogue(), "Elderly"), 0);
    EXPECT_LT(vela::VoiceIndexByName(vela::TheCatalogue(), "Worf"), 0);
}

TEST_F(CatalogueBuild, ResourceLanguageSelectsItsOwnDefinitionDirectory) {
    vela::BuildCatalogue(tree.path().c_str(), 1033);
    const vela::Catalogue &cat = vela::TheCatalogue();
    // With 1033 the definitions come from a directory of their own that replaces _Define_ instead
    // of adding to it, so only two languages remain.
    ASSERT_EQ(cat.languages.size(), 2u);
    EXPECT_EQ(cat.languages[0].nValue, 1033);
    EXPECT_STREQ(cat.languages[1].szName, "Chinese (Simplified)");
    ASSERT_EQ(cat.domains.size(), 2u);
    EXPECT_STREQ(cat.domains[0].szName, "General purpose");
    // Japanese is defined only in _Define_: its voice is refused.
    EXPECT_LT(vela::VoiceIndexByName(vela::TheCatalogue(), "Hanako"), 0);
    // Chinese is among the two languages defined here, so this voice stays.
    EXPECT_GE(vela::VoiceIndexByName(vela::TheCatalogue(), "Xiaoling"), 0);
    // broken.lid would be reported if _Define_ were scanned as well.
    EXPECT_FALSE(log.Contains("_Define_/broken.lid"));
}

TEST_F(CatalogueBuild, ClearEmptiesEveryTable) {
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    vela::ClearCatalogue();
    const vela::Catalogue &cat = vela::TheCatalogue();
    // The same tree and language fill all six tables in the first test, so empty ones here are the
    // work of the clear.
    EXPECT_TRUE(cat.engines.empty() && cat.voices.empty() && cat.languages.empty() && cat.domains.empty() &&
                cat.extractors.empty() && cat.coders.empty());
}

TEST_F(CatalogueBuild, PathGainsEachDirectoryOnce) {
    const std::string extLib = tree.path() + "/_ExtLib_";
    const std::string engDir = tree.path() + "/voices/eng";
    // The English engine's directory is already there in another letter case.
    std::string upper = tree.path() + "/VOICES/ENGLISH";
    // Puts the upper-case directory last in PATH, behind a colon, where count can find it.
    std::string start = std::string(getenv("PATH") ? getenv("PATH") : "") + ":" + upper;
    setenv("PATH", start.c_str(), 1);
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    // Clearing and building again shows that a second build does not repeat entries in PATH.
    vela::ClearCatalogue();
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    const std::string path = getenv("PATH");
    // Counts whole entries that follow a colon. The character after a match must be a colon or the
    // end of the string; otherwise /voices/eng would also be counted inside /voices/english.
    auto count = [&path](const std::string &entry) {
        int n = 0;
        for (size_t pos = 0; (pos = path.find(":" + entry, pos)) != std::string::npos; ++pos)
            if (pos + 1 + entry.size() == path.size() || path[pos + 1 + entry.size()] == ':') ++n;
        return n;
    };
    EXPECT_EQ(count(extLib), 1);
    EXPECT_EQ(count(engDir), 1);
    // The comparison with existing entries ignores case: the lower-case form is not added, and the
    // upper-case one stays as it was.
    EXPECT_EQ(count(tree.path() + "/voices/english"), 0);
    EXPECT_EQ(count(upper), 1);
    // A directory with a ':' cannot be a PATH entry.
    EXPECT_EQ(count("C:/engines"), 0);
    EXPECT_TRUE(log.Contains("Add C:/engines to PATH environment variable failed"));
}

TEST_F(CatalogueBuild, DirectoryLinkLoopsAreScannedOnce) {
    std::string link = tree.file("voices/english/loop");
    // The link points from voices/english back to voices, so a scan that simply followed it would
    // meet english/loop again and again.
    ASSERT_EQ(symlink("..", link.c_str()), 0);
    vela::BuildCatalogue(tree.path().c_str(), 2052);
    // Eight is the number of voices the tree gives without the link, so none was added twice.
    EXPECT_EQ(vela::TheCatalogue().voices.size(), 8u);
}

}  // namespace
