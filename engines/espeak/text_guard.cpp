/*
 * Rewrites one clause of text for a given voice in a single pass over its decoded characters.
 * GuardClause turns the voice name into a language mask, then asks two questions of each
 * character: whether the unsafe table lists it for that mask, in which case it becomes a space,
 * and whether its script differs from that of the last letter in a way that calls for a space
 * before it. The replacement comes first, so the script test sees the space and not the character
 * it stands for. The tables are constant and nothing is kept between calls; the state that links
 * one character to the next lives in GuardClause's local variables. Text and offsets are built
 * aside and swapped in at the end.
 */
#include "text_guard.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "text_decoder.h"

namespace vela_espeak {
namespace {

using vela_engine_common::AppendUtf8;
using vela_engine_common::DecodedChar;
using vela_engine_common::DecodeText;

// The voice languages, one bit each; voices whose languages behaved alike
// share one.
enum Languages : uint8_t {
    // The values are tested with a bitwise and, so each language needs a bit of its own. They are
    // held in uint8_t, which leaves two bits free above kOther; a new language must also be added
    // to kAllButEn, or kAll will not cover it.
    kEn = 1 << 0,  // en, en-us
    kDe = 1 << 1,
    kEs = 1 << 2,
    kIt = 1 << 3,
    kKo = 1 << 4,
    kOther = 1 << 5,  // cmn-latn-pinyin, yue, ja, fr, pt, ru
    // The union of the five bits above kEn, 0x3E; with kEn added, kAll is 0x3F.
    kAllButEn = kDe | kEs | kIt | kKo | kOther,
    kAll = kEn | kAllButEn,
};

// One row of the unsafe table. Both ends belong to the range, so a single character has first
// equal to last.
struct UnsafeRange {
    char32_t first, last;
    uint8_t languages;  // the languages whose voices it harms
};

// The characters that made espeak-ng 1.51 read freed memory, and for which
// voice languages, found by reading every code point of planes 0 to 3 under
// a memory checker on its own, doubled, and beside a digit, a quotation
// mark and an exclamation mark. Sorted, not overlapping.
constexpr UnsafeRange kUnsafe[] = {
    {0x00A9, 0x00A9, kKo}, {0x00AE, 0x00AE, kKo}, {0x037F, 0x0385, kAllButEn},
    {0x0387, 0x0387, kAllButEn}, {0x038B, 0x038B, kAllButEn},
    {0x038D, 0x038D, kAllButEn}, {0x03A2, 0x03A2, kAllButEn},
    {0x03CF, 0x03F3, kAllButEn}, {0x03F5, 0x03FC, kAllButEn},
    {0x0531, 0x0556, kDe|kKo|kOther}, {0x0558, 0x0558, kAll}, {0x0559, 0x0559, kDe|kKo|kOther},
    {0x055A, 0x055A, kAll}, {0x055D, 0x055D, kAll}, {0x055F, 0x055F, kAll}, {0x0560, 0x0588, kDe|kKo|kOther},
    {0x0589, 0x058F, kAll}, {0x0900, 0x0963, kDe|kKo|kOther}, {0x0964, 0x0965, kAll}, {0x0970, 0x0970, kAll},
    {0x0971, 0x09E3, kDe|kKo|kOther}, {0x09E4, 0x09EF, kAll}, {0x09F0, 0x09F1, kDe|kKo|kOther},
    {0x09F2, 0x09FB, kAll}, {0x09FC, 0x09FC, kDe|kKo|kOther}, {0x09FD, 0x09FF, kAll},
    {0x0A00, 0x0A63, kDe|kEs|kKo|kOther}, {0x0A64, 0x0A6F, kAll}, {0x0A70, 0x0A75, kDe|kEs|kKo|kOther},
    {0x0A76, 0x0A7F, kAll}, {0x0A80, 0x0AE3, kDe|kEs|kKo|kOther}, {0x0AE4, 0x0AF8, kAll},
    {0x0AF9, 0x0AFC, kDe|kEs|kKo|kOther}, {0x0AFD, 0x0AFF, kAll}, {0x0B80, 0x0B81, kAll},
    {0x0B82, 0x0B83, kDe|kKo|kOther}, {0x0B84, 0x0B84, kAll}, {0x0B85, 0x0B8A, kDe|kKo|kOther},
    {0x0B8B, 0x0B8D, kAll}, {0x0B8E, 0x0B90, kDe|kKo|kOther}, {0x0B91, 0x0B91, kAll},
    {0x0B92, 0x0B95, kDe|kKo|kOther}, {0x0B96, 0x0B98, kAll}, {0x0B99, 0x0B9A, kDe|kKo|kOther},
    {0x0B9B, 0x0B9B, kAll}, {0x0B9C, 0x0B9C, kDe|kKo|kOther}, {0x0B9D, 0x0B9D, kAll},
    {0x0B9E, 0x0B9F, kDe|kKo|kOther}, {0x0BA0, 0x0BA2, kAll}, {0x0BA3, 0x0BA4, kDe|kKo|kOther},
    {0x0BA5, 0x0BA7, kAll}, {0x0BA8, 0x0BAA, kDe|kKo|kOther}, {0x0BAB, 0x0BAD, kAll},
    {0x0BAE, 0x0BB9, kDe|kKo|kOther}, {0x0BBA, 0x0BBD, kAll}, {0x0BBE, 0x0BC2, kDe|kKo|kOther},
    {0x0BC3, 0x0BC5, kAll}, {0x0BC6, 0x0BC8, kDe|kKo|kOther}, {0x0BC9, 0x0BC9, kAll},
    {0x0BCA, 0x0BCD, kDe|kKo|kOther}, {0x0BCE, 0x0BCF, kAll}, {0x0BD0, 0x0BD0, kDe|kKo|kOther},
    {0x0BD1, 0x0BD6, kAll}, {0x0BD7, 0x0BD7, kDe|kKo|kOther}, {0x0BD8, 0x0BFF, kAll}, {0x0C80, 0x0C81, kAll},
    {0x0C82, 0x0C83, kDe|kEs|kKo|kOther}, {0x0C84, 0x0C84, kAll}, {0x0C85, 0x0C8B, kDe|kEs|kKo|kOther},
    {0x0C8C, 0x0C8D, kAll}, {0x0C8E, 0x0C90, kDe|kEs|kKo|kOther}, {0x0C91, 0x0C91, kAll},
    {0x0C92, 0x0CA8, kDe|kEs|kKo|kOther}, {0x0CA9, 0x0CA9, kAll}, {0x0CAA, 0x0CB3, kDe|kEs|kKo|kOther},
    {0x0CB4, 0x0CB4, kAll}, {0x0CB5, 0x0CB9, kDe|kEs|kKo|kOther}, {0x0CBA, 0x0CBB, kAll},
    {0x0CBC, 0x0CC4, kDe|kEs|kKo|kOther}, {0x0CC5, 0x0CC5, kAll}, {0x0CC6, 0x0CC8, kDe|kEs|kKo|kOther},
    {0x0CC9, 0x0CC9, kAll}, {0x0CCA, 0x0CCD, kDe|kEs|kKo|kOther}, {0x0CCE, 0x0CD4, kAll},
    {0x0CD5, 0x0CD6, kDe|kEs|kKo|kOther}, {0x0CD7, 0x0CDD, kAll}, {0x0CDE, 0x0CDE, kDe|kEs|kKo|kOther},
    {0x0CDF, 0x0CDF, kAll}, {0x0CE0, 0x0CE0, kDe|kEs|kKo|kOther}, {0x0CE1, 0x0D01, kAll},
    {0x0D02, 0x0D03, kDe|kEs|kKo|kOther}, {0x0D04, 0x0D04, kAll}, {0x0D05, 0x0D0B, kDe|kEs|kKo|kOther},
    {0x0D0C, 0x0D0D, kAll}, {0x0D0E, 0x0D10, kDe|kEs|kKo|kOther}, {0x0D11, 0x0D11, kAll},
    {0x0D12, 0x0D28, kDe|kEs|kKo|kOther}, {0x0D29, 0x0D29, kAll}, {0x0D2A, 0x0D39, kDe|kEs|kKo|kOther},
    {0x0D3A, 0x0D3C, kAll}, {0x0D3D, 0x0D44, kDe|kEs|kKo|kOther}, {0x0D45, 0x0D45, kAll},
    {0x0D46, 0x0D48, kDe|kEs|kKo|kOther}, {0x0D49, 0x0D49, kAll}, {0x0D4A, 0x0D4E, kDe|kEs|kKo|kOther},
    {0x0D4F, 0x0D56, kAll}, {0x0D57, 0x0D57, kDe|kEs|kKo|kOther}, {0x0D58, 0x0D5F, kAll},
    {0x0D60, 0x0D61, kDe|kEs|kKo|kOther}, {0x0D62, 0x0D79, kAll}, {0x0D7A, 0x0D7F, kDe|kEs|kKo|kOther},
    {0x0D80, 0x0DC6, kDe|kKo|kOther}, {0x0DC7, 0x0DC9, kAll}, {0x0DCA, 0x0DCA, kDe|kKo|kOther},
    {0x0DCB, 0x0DCE, kAll}, {0x0DCF, 0x0DD4, kDe|kKo|kOther}, {0x0DD5, 0x0DD5, kAll},
    {0x0DD6, 0x0DD6, kDe|kKo|kOther}, {0x0DD7, 0x0DD7, kAll}, {0x0DD8, 0x0DDF, kDe|kKo|kOther},
    {0x0DE0, 0x0DF1, kAll}, {0x0DF2, 0x0DF3, kDe|kKo|kOther}, {0x0DF4, 0x0DFF, kAll}, {0x10C6, 0x10C6, kAll},
    {0x10C8, 0x10CC, kAll}, {0x10CE, 0x10CF, kAll}, {0x10D0, 0x10FA, kEs|kKo|kOther}, {0x10FB, 0x10FB, kAll},
    {0x10FC, 0x10FF, kEs|kKo|kOther}, {0x1100, 0x117F, kDe|kOther}, {0x1180, 0x11A7, kEn|kDe|kEs|kIt|kOther},
    {0x11A8, 0x11C2, kDe|kOther}, {0x11C3, 0x11FF, kEn|kDe|kEs|kIt|kOther}, {0x1C90, 0x1CBA, kEs|kKo|kOther},
    {0x1CBD, 0x1CBF, kEs|kKo|kOther}, {0x203C, 0x203C, kKo}, {0x2049, 0x2049, kKo}, {0x2122, 0x2122, kKo},
    {0x2194, 0x2194, kKo}, {0x21A9, 0x21AA, kKo}, {0x231A, 0x231B, kKo}, {0x2328, 0x2328, kKo},
    {0x23CF, 0x23CF, kKo}, {0x23E9, 0x23F3, kKo}, {0x23F8, 0x23F9, kKo}, {0x25AA, 0x25AB, kKo},
    {0x25B6, 0x25B6, kKo}, {0x25C0, 0x25C0, kKo}, {0x25FB, 0x25FE, kKo}, {0x2600, 0x2601, kKo},
    {0x2603, 0x2603, kKo}, {0x260E, 0x260E, kKo}, {0x2615, 0x2615, kKo}, {0x2618, 0x2618, kKo},
    {0x261D, 0x261D, kKo}, {0x2620, 0x2620, kKo}, {0x2622, 0x2623, kKo}, {0x2626, 0x2626, kKo},
    {0x262A, 0x262A, kKo}, {0x262E, 0x262F, kKo}, {0x2638, 0x263A, kKo}, {0x2640, 0x2640, kKo},
    {0x2642, 0x2642, kKo}, {0x2649, 0x2649, kKo}, {0x264B, 0x2652, kKo}, {0x265F, 0x2660, kKo},
    {0x2663, 0x2663, kKo}, {0x2665, 0x2666, kKo}, {0x2668, 0x2668, kKo}, {0x267B, 0x267B, kKo},
    {0x267E, 0x267F, kKo}, {0x2692, 0x2697, kKo}, {0x2699, 0x2699, kKo}, {0x269B, 0x269C, kKo},
    {0x26A0, 0x26A1, kKo}, {0x26AA, 0x26AB, kKo}, {0x26B0, 0x26B1, kKo}, {0x26BD, 0x26BE, kKo},
    {0x26C4, 0x26C5, kKo}, {0x26C8, 0x26C8, kKo}, {0x26CE, 0x26CF, kKo}, {0x26D1, 0x26D1, kKo},
    {0x26D3, 0x26D4, kKo}, {0x26E9, 0x26EA, kKo}, {0x26F0, 0x26F0, kKo}, {0x26F2, 0x26F5, kKo},
    {0x26F8, 0x26FA, kKo}, {0x26FD, 0x26FD, kKo}, {0x2702, 0x2702, kKo}, {0x2705, 0x2705, kKo},
    {0x2708, 0x2708, kKo}, {0x270A, 0x270D, kKo}, {0x2712, 0x2712, kKo}, {0x2714, 0x2714, kKo},
    {0x2716, 0x2716, kKo}, {0x271D, 0x271D, kKo}, {0x2721, 0x2721, kKo}, {0x2728, 0x2728, kKo},
    {0x2733, 0x2734, kKo}, {0x2744, 0x2744, kKo}, {0x2747, 0x2747, kKo}, {0x274C, 0x274C, kKo},
    {0x274E, 0x274E, kKo}, {0x2753, 0x2755, kKo}, {0x2757, 0x2757, kKo}, {0x2763, 0x2764, kKo},
    {0x2795, 0x2797, kKo}, {0x27A1, 0x27A1, kKo}, {0x27B0, 0x27B0, kKo}, {0x27BF, 0x27BF, kKo},
    {0x2934, 0x2935, kKo}, {0x2B05, 0x2B05, kKo}, {0x2B1B, 0x2B1C, kKo}, {0x2B50, 0x2B50, kKo},
    {0x2B55, 0x2B55, kKo}, {0x3030, 0x3030, kKo}, {0x303D, 0x303D, kKo}, {0x3130, 0x3163, kDe|kOther},
    {0xA701, 0xA716, kAll}, {0xA720, 0xA721, kAll}, {0xA789, 0xA78A, kAll}, {0xA7BA, 0xA7F6, kAll},
    {0xA802, 0xA802, kAll}, {0xA806, 0xA806, kAll}, {0xA80B, 0xA80B, kAll}, {0xA828, 0xA83F, kAll},
    {0xA874, 0xA87F, kAll}, {0xA8C4, 0xA8C4, kAll}, {0xA8C6, 0xA8F1, kAll}, {0xA8F8, 0xA8FA, kAll},
    {0xA8FC, 0xA8FC, kAll}, {0xA8FF, 0xA909, kAll}, {0xA92B, 0xA92F, kAll}, {0xA953, 0xA95F, kAll},
    {0xA97D, 0xA97F, kAll}, {0xA9B3, 0xA9B3, kAll}, {0xA9C0, 0xA9CE, kAll}, {0xA9D0, 0xA9DF, kAll},
    {0xA9E5, 0xA9E5, kAll}, {0xA9F0, 0xA9F9, kAll}, {0xA9FF, 0xA9FF, kAll}, {0xAA37, 0xAA3F, kAll},
    {0xAA4E, 0xAA5F, kAll}, {0xAA77, 0xAA79, kAll}, {0xAA7B, 0xAA7D, kAll}, {0xAABF, 0xAABF, kAll},
    {0xAAC1, 0xAAC1, kAll}, {0xAAC3, 0xAADA, kAll}, {0xAADE, 0xAADF, kAll}, {0xAAF0, 0xAAF1, kAll},
    {0xAAF6, 0xAB00, kAll}, {0xAB07, 0xAB08, kAll}, {0xAB0F, 0xAB10, kAll}, {0xAB17, 0xAB1F, kAll},
    {0xAB27, 0xAB27, kAll}, {0xAB2F, 0xAB2F, kAll}, {0xAB5B, 0xAB5B, kAll}, {0xAB66, 0xAB6F, kAll},
    {0xABEB, 0xABFF, kAll}, {0xC544, 0xC544, kDe|kOther}, {0xC560, 0xC560, kDe|kOther},
    {0xC57C, 0xC57C, kDe|kOther}, {0xC598, 0xC598, kDe|kOther}, {0xC5B4, 0xC5B4, kDe|kOther},
    {0xC5D0, 0xC5D0, kDe|kOther}, {0xC5EC, 0xC5EC, kDe|kOther}, {0xC608, 0xC608, kDe|kOther},
    {0xC624, 0xC624, kDe|kOther}, {0xC640, 0xC640, kDe|kOther}, {0xC65C, 0xC65C, kDe|kOther},
    {0xC678, 0xC678, kDe|kOther}, {0xC694, 0xC694, kDe|kOther}, {0xC6B0, 0xC6B0, kDe|kOther},
    {0xC6CC, 0xC6CC, kDe|kOther}, {0xC6E8, 0xC6E8, kDe|kOther}, {0xC704, 0xC704, kDe|kOther},
    {0xC720, 0xC720, kDe|kOther}, {0xC73C, 0xC73C, kDe|kOther}, {0xC758, 0xC758, kDe|kOther},
    {0xC774, 0xC774, kDe|kOther}, {0xD7A4, 0xD7AF, kDe|kOther}, {0xD7C7, 0xD7CA, kAll},
    {0xD7FC, 0xD7FF, kAll}, {0x1F004, 0x1F004, kKo}, {0x1F0CF, 0x1F0CF, kKo}, {0x1F192, 0x1F193, kKo},
    {0x1F195, 0x1F195, kKo}, {0x1F201, 0x1F202, kKo}, {0x1F21A, 0x1F21A, kKo}, {0x1F22F, 0x1F22F, kKo},
    {0x1F232, 0x1F23A, kKo}, {0x1F250, 0x1F251, kKo}, {0x1F300, 0x1F301, kKo}, {0x1F303, 0x1F30A, kKo},
    {0x1F30C, 0x1F321, kKo}, {0x1F324, 0x1F329, kKo}, {0x1F32B, 0x1F336, kKo}, {0x1F338, 0x1F349, kKo},
    {0x1F34B, 0x1F34B, kKo}, {0x1F34E, 0x1F34F, kKo}, {0x1F351, 0x1F362, kKo}, {0x1F364, 0x1F36A, kKo},
    {0x1F36C, 0x1F383, kKo}, {0x1F386, 0x1F387, kKo}, {0x1F389, 0x1F393, kKo}, {0x1F396, 0x1F397, kKo},
    {0x1F399, 0x1F39B, kKo}, {0x1F39E, 0x1F3A5, kKo}, {0x1F3A7, 0x1F3BA, kKo}, {0x1F3BC, 0x1F3BD, kKo},
    {0x1F3C0, 0x1F3C5, kKo}, {0x1F3C7, 0x1F3DB, kKo}, {0x1F3DE, 0x1F3E6, kKo}, {0x1F3E8, 0x1F3F0, kKo},
    {0x1F3F3, 0x1F3F5, kKo}, {0x1F3F7, 0x1F3F8, kKo}, {0x1F3FA, 0x1F410, kKo}, {0x1F412, 0x1F427, kKo},
    {0x1F429, 0x1F42A, kKo}, {0x1F42C, 0x1F44B, kKo}, {0x1F44D, 0x1F453, kKo}, {0x1F456, 0x1F458, kKo},
    {0x1F45A, 0x1F46B, kKo}, {0x1F46E, 0x1F48F, kKo}, {0x1F491, 0x1F492, kKo}, {0x1F494, 0x1F494, kKo},
    {0x1F496, 0x1F4A3, kKo}, {0x1F4A5, 0x1F4BF, kKo}, {0x1F4C1, 0x1F4C5, kKo}, {0x1F4C7, 0x1F4D4, kKo},
    {0x1F4D6, 0x1F4DC, kKo}, {0x1F4DE, 0x1F4E6, kKo}, {0x1F4EC, 0x1F4F0, kKo}, {0x1F4F3, 0x1F4F3, kKo},
    {0x1F4F5, 0x1F4FD, kKo}, {0x1F500, 0x1F51A, kKo}, {0x1F51D, 0x1F51D, kKo}, {0x1F51F, 0x1F53D, kKo},
    {0x1F549, 0x1F54E, kKo}, {0x1F552, 0x1F558, kKo}, {0x1F55A, 0x1F55B, kKo}, {0x1F55E, 0x1F564, kKo},
    {0x1F566, 0x1F567, kKo}, {0x1F56F, 0x1F570, kKo}, {0x1F573, 0x1F57A, kKo}, {0x1F587, 0x1F587, kKo},
    {0x1F58A, 0x1F58D, kKo}, {0x1F590, 0x1F590, kKo}, {0x1F595, 0x1F595, kKo}, {0x1F5A4, 0x1F5A5, kKo},
    {0x1F5A8, 0x1F5A8, kKo}, {0x1F5B1, 0x1F5B2, kKo}, {0x1F5BC, 0x1F5BC, kKo}, {0x1F5C2, 0x1F5C4, kKo},
    {0x1F5D1, 0x1F5D3, kKo}, {0x1F5DC, 0x1F5DE, kKo}, {0x1F5E1, 0x1F5E1, kKo}, {0x1F5E3, 0x1F5E3, kKo},
    {0x1F5E8, 0x1F5E8, kKo}, {0x1F5EF, 0x1F5EF, kKo}, {0x1F5FA, 0x1F5FB, kKo}, {0x1F5FD, 0x1F62F, kKo},
    {0x1F631, 0x1F64F, kKo}, {0x1F680, 0x1F68B, kKo}, {0x1F68D, 0x1F68E, kKo}, {0x1F691, 0x1F696, kKo},
    {0x1F698, 0x1F699, kKo}, {0x1F69B, 0x1F6A4, kKo}, {0x1F6A6, 0x1F6AB, kKo}, {0x1F6AD, 0x1F6C5, kKo},
    {0x1F6CB, 0x1F6D2, kKo}, {0x1F6E0, 0x1F6E5, kKo}, {0x1F6E9, 0x1F6E9, kKo}, {0x1F6EB, 0x1F6EC, kKo},
    {0x1F6F0, 0x1F6F0, kKo}, {0x1F6F4, 0x1F6F5, kKo}, {0x1F6F7, 0x1F6F9, kKo}, {0x1F910, 0x1F935, kKo},
    {0x1F937, 0x1F93A, kKo}, {0x1F93C, 0x1F93E, kKo}, {0x1F940, 0x1F945, kKo}, {0x1F947, 0x1F94C, kKo},
    {0x1F94E, 0x1F94F, kKo}, {0x1F951, 0x1F957, kKo}, {0x1F959, 0x1F959, kKo}, {0x1F95B, 0x1F95C, kKo},
    {0x1F95E, 0x1F964, kKo}, {0x1F967, 0x1F967, kKo}, {0x1F969, 0x1F96B, kKo}, {0x1F96D, 0x1F96E, kKo},
    {0x1F970, 0x1F970, kKo}, {0x1F973, 0x1F976, kKo}, {0x1F97A, 0x1F97A, kKo}, {0x1F97C, 0x1F98C, kKo},
    {0x1F98E, 0x1F98E, kKo}, {0x1F990, 0x1F991, kKo}, {0x1F993, 0x1F995, kKo}, {0x1F997, 0x1F998, kKo},
    {0x1F99A, 0x1F99B, kKo}, {0x1F99D, 0x1F9A2, kKo}, {0x1F9B0, 0x1F9B9, kKo}, {0x1F9C0, 0x1F9C2, kKo},
    {0x1F9D0, 0x1F9D0, kKo}, {0x1F9D2, 0x1F9EB, kKo}, {0x1F9ED, 0x1F9EE, kKo}, {0x1F9F0, 0x1F9F6, kKo},
    {0x1F9F8, 0x1F9FF, kKo},
};

// Ties a voice name to its language bit. Several names may carry the same bit, as "en" and "en-us"
// do.
struct VoiceLanguage {
    const char *name;  // the voice name before any "+variant"
    uint8_t language;
};

// Names are compared whole and with case, so a regional name such as "en-gb" does not match "en"
// and gets the full mask from LanguageOf.
constexpr VoiceLanguage kVoiceLanguages[] = {
    {"en", kEn}, {"en-us", kEn},  {"de", kDe},  {"es", kEs},  {"it", kIt},  {"ko", kKo},
    {"cmn-latn-pinyin", kOther}, {"yue", kOther}, {"ja", kOther}, {"fr", kOther}, {"pt", kOther}, {"ru", kOther},
};

// The language bit of a voice; a voice of another language is guarded
// against every character unsafe for any of them.
uint8_t LanguageOf(const std::string &voice) {
    // Without a '+', find returns npos and substr keeps the whole name; "cmn-latn-pinyin+f3" is
    // cut to "cmn-latn-pinyin". The variant plays no part in which characters are unsafe.
    const std::string name = voice.substr(0, voice.find('+'));
    for (const VoiceLanguage &v : kVoiceLanguages)
        if (name == v.name) return v.language;
    // Every bit set matches any row of the table, so an unknown or empty name gets the strictest
    // guard: some characters may be lost needlessly, but none that is listed gets through.
    return kAll;
}

// Looks c up by binary search, which relies on kUnsafe staying sorted and free of overlaps; a row
// added out of order could hide itself or its neighbours. The language argument may hold several
// bits, and one shared with the row is enough.
bool Unsafe(char32_t c, uint8_t language) {
    const UnsafeRange *end = std::end(kUnsafe);
    // Finds the first row whose last is not below c, the one row that can hold it. For 0x0386 that
    // is the row of 0x0387.
    const UnsafeRange *r =
        std::lower_bound(std::begin(kUnsafe), end, c, [](const UnsafeRange &x, char32_t v) { return x.last < v; });
    // The row found may begin after c, as it does for 0x0386, which lies in a gap and so is not
    // unsafe. 0x0380 lies in the row 0x037F to 0x0385, whose mask 0x3E has the bit of kDe (0x02)
    // but not that of kEn (0x01): it is unsafe for German and not for English.
    return r != end && r->first <= c && (r->languages & language) != 0;
}

// The precomposed syllables alone. Jamo and the code points from 0xD7A4 on are left out, so
// GuardClause's exception for syllables inside a word does not reach them.
bool IsHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; }

// The scripts that espeak-ng reads with languages of their own, and digits.
// Rare letters (archaic Greek, Georgian capitals, Hangul letters outside
// syllables) stand apart from their script's common ones: a word mixing
// the two is spelled.
// Space: parts words; Neutral: punctuation and combining marks, which may
// join the words on either side; Symbol: a sign read as a word of its own.
enum class Script { Space, Neutral, Symbol, Digit, Latin, Greek, GreekArchaic, GeorgianCapital, HangulLetter, Cyrillic, Armenian, Hebrew, Arabic, Indic, Thai, Georgian, Hangul, Cjk, Other };

// One row of the script table, both ends included.
struct ScriptRange {
    char32_t first, last;
    Script script;
};

// ScriptOf takes the first row that matches, so the order matters and rows may overlap, unlike
// those of kUnsafe. The archaic Greek rows must stay ahead of the wide Greek row: 0x03D7 is inside
// both and has to come out as GreekArchaic.
constexpr ScriptRange kScripts[] = {
    {0x0300, 0x036F, Script::Neutral},  {0x0370, 0x0377, Script::GreekArchaic}, {0x037B, 0x037D, Script::GreekArchaic},
    {0x03CF, 0x03CF, Script::GreekArchaic}, {0x03D7, 0x03E1, Script::GreekArchaic}, {0x03F0, 0x03FF, Script::GreekArchaic},
    {0x0370, 0x03FF, Script::Greek},    {0x0400, 0x052F, Script::Cyrillic},
    {0x0530, 0x058F, Script::Armenian}, {0x0590, 0x05FF, Script::Hebrew},   {0x0600, 0x06FF, Script::Arabic},
    {0x0900, 0x0DFF, Script::Indic},    {0x0E00, 0x0EFF, Script::Thai},     {0x10A0, 0x10FF, Script::Georgian},
    {0x1100, 0x11FF, Script::Hangul},   {0x1C90, 0x1CBF, Script::GeorgianCapital}, {0x1E00, 0x1EFF, Script::Latin},
    {0x1F00, 0x1FFF, Script::Greek},    {0x2E80, 0x312F, Script::Cjk},      {0x3130, 0x318F, Script::HangulLetter},
    {0x3190, 0x9FFF, Script::Cjk},      {0xA960, 0xA97F, Script::Hangul},   {0xAC00, 0xD7FF, Script::Hangul},
    {0xF900, 0xFAFF, Script::Cjk},      {0xFF21, 0xFF3A, Script::Latin},    {0xFF41, 0xFF5A, Script::Latin},
    {0xFF66, 0xFF9F, Script::Cjk},      {0x20000, 0x3FFFF, Script::Cjk},
};

// Sorts a character by a chain of tests in which the first match wins. The narrow tests stand
// before the wide ones that would swallow them, and the table is searched last.
Script ScriptOf(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return Script::Latin;
    // The full-width digits have to be taken here, before the full-width punctuation test below,
    // whose range includes them.
    if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19)) return Script::Digit;
    // The no-break space and the ideographic space count as spaces too. Both fall inside ranges
    // that are Neutral further down, where they would no longer part words.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x3000) return Script::Space;
    // The ordinal signs and the micro sign are letters, taken out before the next test makes the
    // rest of the range Neutral.
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return Script::Latin;
    // What is left below 0xC0 is control characters, ASCII punctuation and Latin-1 signs.
    if (c < 0xC0) return Script::Neutral;
    // From 0xC0 to 0x02FF everything is taken as Latin except the multiplication and division
    // signs, which sit among the accented letters.
    if (c < 0x0300) return c == 0xD7 || c == 0xF7 ? Script::Neutral : Script::Latin;
    if (c >= 0x2000 && c <= 0x206F) return Script::Neutral;  // general punctuation
    if (c >= 0x2070 && c <= 0x2BFF) return Script::Symbol;   // letterlike, arrows, braille, ...
    if (c >= 0x1F000 && c <= 0x1FAFF) return Script::Symbol; // emoji and pictographs
    // Has to precede the table, whose Cjk row from 0x2E80 to 0x312F spans these characters as
    // well.
    if (c >= 0x3000 && c <= 0x303F) return Script::Neutral;  // CJK punctuation
    if (c >= 0xFF00 && c <= 0xFF20) return Script::Neutral;  // full-width punctuation
    for (const ScriptRange &r : kScripts)
        if (c >= r.first && c <= r.last) return r.script;
    // Scripts without a row share this one value, so letters of two such scripts count as the same
    // kind and are not parted unless punctuation stands between them.
    return Script::Other;
}

// Indic blocks are scripts of their own; so are the two Georgian alphabets.
int SubScript(char32_t c) {
    // Each Indic block is 128 code points long, so a shift by 7 numbers them from 0: 0x0915 gives
    // 0, 0x0995 gives 1, and the last, at 0x0DFF, gives 9.
    if (c >= 0x0900 && c <= 0x0DFF) return static_cast<int>((c - 0x0900) >> 7);
    // The older Georgian letters get 1 and those from 0x10D0 on get 0, which keeps the two
    // alphabets apart under the one Georgian script.
    if (c >= 0x10A0 && c <= 0x10CF) return 1;
    return 0;
}

// A letter's script with its block where a script has several.
struct Kind {
    Script script;
    int block;
    // Both parts must agree. Block numbers mean something only within one script: 1 stands for one
    // thing under Indic and another under Georgian. 0x0915 and 0x0995 are both Indic but differ in
    // block, so a space goes between them.
    bool operator==(const Kind &o) const { return script == o.script && block == o.block; }
};

Kind KindOf(char32_t c) { return {ScriptOf(c), SubScript(c)}; }

// Latin letters and digits act as one group in Parts: "mp3" stays whole, and so do "don't" and
// "3.14", where punctuation stands inside.
bool LatinOrDigit(Script s) { return s == Script::Latin || s == Script::Digit; }

// Whether a space goes before a letter or digit of kind `after` that
// follows one of kind `before`, with punctuation between them or not: at a
// change of script, except between Latin letters and digits, which
// espeak-ng reads apart itself; around every symbol and archaic Greek
// letter; and at punctuation inside a word of
// another script, which espeak-ng would otherwise read as one word.
bool Parts(Kind before, bool punctuationBetween, Kind after) {
    // A space on either side already parts the words, and punctuation stays attached to what
    // precedes it. The caller never passes Neutral as before, since it does not record punctuation
    // as the last kind.
    if (before.script == Script::Space || after.script == Script::Space || after.script == Script::Neutral) return false;
    // These stand alone even next to their own kind, so two symbols in a row are parted as well.
    // Georgian capitals and Hangul letters are not in this group: a run of them stays together and
    // is parted only from other kinds.
    const auto alone = [](Script s) { return s == Script::Symbol || s == Script::GreekArchaic; };
    if (alone(before.script) || alone(after.script)) return true;
    // Within one script only punctuation calls for a space: two Cyrillic letters joined by a
    // hyphen get one after the hyphen, while two that touch get none.
    if (before == after) return punctuationBetween && !LatinOrDigit(after.script);
    // The kinds differ here. Latin beside a digit stays joined; any other pair, such as Latin
    // beside Cyrillic, is parted.
    return !(LatinOrDigit(before.script) && LatinOrDigit(after.script));
}

}  // namespace

// Works on decoded characters, not bytes, because the tables and the offsets both count
// characters. The text is rewritten even when nothing was replaced, since spaces may have been put
// in; those are not part of the returned count.
size_t GuardClause(const std::string &voice, std::string *text, std::vector<uint32_t> *charPos) {
    const uint8_t language = LanguageOf(voice);

    std::vector<char32_t> chars;
    for (const DecodedChar &d : DecodeText(text->data(), 0, static_cast<uint32_t>(text->size()), 65001))
        chars.push_back(d.code);
    // Compared with the number of characters, not of bytes: "é" is two bytes but needs one offset.
    // An empty text with no offsets passes as well, and the loop then does nothing.
    const bool withPos = charPos->size() == chars.size();
    std::string out;
    std::vector<uint32_t> pos;
    // Replacing never lengthens the text, as every listed character takes at least two bytes in
    // UTF-8 and a space takes one. The extra room is for a few inserted spaces; more of them only
    // make the string grow.
    out.reserve(text->size() + 8);
    size_t replaced = 0;
    // Starting as if after a space keeps Parts from putting one before the first character.
    Kind last{Script::Space, 0};
    bool punctuation = false;  // since the last letter or digit
    // With the voice "de", a Latin "a" followed by a Cyrillic letter at offsets 5 and 6 comes out
    // as three characters, "a", a space and the letter, with offsets 5, 6 and 6, and the result is
    // 0.
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        bool unsafe = Unsafe(c, language);
        // The Hangul syllables in a table are unsafe only as a word of one
        // syllable; inside a Korean word they read as they should.
        if (unsafe && IsHangulSyllable(c)) {
            // Neighbours are read from chars, which the loop never changes, so the answer does not
            // depend on what was already replaced. Being neighbours is mutual: a syllable that
            // saves this one is itself saved by it, and neither turns into a space afterwards.
            const bool before = i > 0 && IsHangulSyllable(chars[i - 1]);
            const bool after = i + 1 < chars.size() && IsHangulSyllable(chars[i + 1]);
            // For the voice "de", 0xC544 between two spaces is replaced, while 0xC544 next to
            // 0xAC00 is kept.
            unsafe = !before && !after;
        }
        if (unsafe) {
            // Changed before KindOf is asked, so the place counts as a word break: no second space
            // is added before it or after it. It keeps its own offset below, so the characters
            // that follow stay in step with theirs.
            c = ' ';
            ++replaced;
        }
        const Kind kind = KindOf(c);
        // Uses last and punctuation as they stood before this character, so it must run before the
        // two are updated. Any space lands directly before the letter, after the punctuation: a
        // Latin letter, a comma and a Cyrillic letter become letter, comma, space, letter.
        if (Parts(last, punctuation, kind)) {
            out += ' ';
            // The inserted space needs an entry of its own, or each later offset would belong to
            // the character before it. It shares the offset of the character that follows.
            if (withPos) pos.push_back((*charPos)[i]);
        }
        punctuation = kind.script == Script::Neutral;
        // Punctuation leaves last alone, so that the next letter is compared with the letter
        // before the punctuation. A space does replace it, and clears the punctuation flag too, so
        // nothing is added after an existing gap.
        if (!punctuation) last = kind;
        AppendUtf8(out, c);
        if (withPos) pos.push_back((*charPos)[i]);
    }
    *text = std::move(out);
    // Without the test, a vector of the wrong length would be overwritten with the empty one,
    // since pos was never filled.
    if (withPos) *charPos = std::move(pos);
    return replaced;
}

}  // namespace vela_espeak
