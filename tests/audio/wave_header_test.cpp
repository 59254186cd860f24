// RIFF WAVE headers: which format and file-format pairs get one, and the
// header bytes field by field for every audio format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/wave_header.h"
#include "vela/vela.h"

namespace {

// Checks WAVE headers against a table of expected values: the first test asks for the header size,
// builds the header into a prefilled buffer and reads its fields back at their offsets. Get16 and
// Get32 put little-endian values together byte by byte, so the checks depend neither on the host's
// byte order nor on alignment. The second test compares two complete headers with literal bytes,
// which pins the layout down without going through those readers.
uint32_t Get16(const uint8_t *p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t *p) { return Get16(p) | (Get16(p + 2) << 16); }

struct Expected {
    int32_t format;
    uint32_t bits, rate;
    uint32_t tag;       // WAVE format tag
    // The test indexes this by the file-format value itself. 0 means the pair gets no header, and
    // 46 also selects the longer G.711 layout in the checks.
    uint32_t sizes[3];  // header bytes with FILEFORMAT_DEFAULT, _RAW, _WAV
};

constexpr Expected kExpected[] = {
    {FORMAT_DEFAULT, 16, 16000, 1, {44, 0, 44}},   {FORMAT_VOX_6K, 4, 6000, 0, {0, 0, 0}},
    {FORMAT_VOX_8K, 4, 8000, 0, {0, 0, 0}},        {FORMAT_ALAW_8K, 8, 8000, 6, {0, 0, 46}},
    {FORMAT_ULAW_8K, 8, 8000, 7, {0, 0, 46}},      {FORMAT_PCM8_8K, 8, 8000, 1, {44, 0, 44}},
    {FORMAT_PCM16_8K, 16, 8000, 1, {44, 0, 44}},   {FORMAT_PCM8_16K, 8, 16000, 1, {44, 0, 44}},
    {FORMAT_PCM16_16K, 16, 16000, 1, {44, 0, 44}}, {FORMAT_PCM8_11K, 8, 11025, 1, {44, 0, 44}},
    {FORMAT_PCM16_11K, 16, 11025, 1, {44, 0, 44}},
};

TEST(WaveHeader, EveryFormatAndFileFormat) {
    // 123457 is 0x1E241: three different non-zero bytes, so a swapped or 16-bit size field cannot
    // pass.
    constexpr uint32_t kData = 123457;
    for (const Expected &e : kExpected) {
        for (uint32_t ff = 0; ff < 3; ++ff) {
            SCOPED_TRACE(testing::Message() << "format " << e.format << " file format " << ff);
            EXPECT_EQ(vela::WaveHeaderBytes(e.format, ff), e.sizes[ff]);
            uint8_t h[vela::kMaxWaveHeaderBytes];
            // The fill shows whether a pair without a header really leaves the buffer alone.
            memset(h, 0xEE, sizeof h);
            ASSERT_EQ(vela::BuildWaveHeader(e.format, ff, e.bits, e.rate, kData, h), e.sizes[ff]);
            if (e.sizes[ff] == 0) {
                for (uint8_t b : h) EXPECT_EQ(b, 0xEE);
                continue;
            }
            const bool g711 = e.sizes[ff] == 46;
            // The data chunk starts after 12 bytes of RIFF and WAVE tags, 8 of fmt chunk header
            // and 16 or 18 of format fields: 36 or 38.
            const uint32_t data = g711 ? 38 : 36;
            EXPECT_EQ(memcmp(h, "RIFF", 4), 0);
            // The RIFF size leaves out its own first 8 bytes, so a 44-byte header gives 44 - 8 +
            // 123457 = 123493.
            EXPECT_EQ(Get32(h + 4), kData + (g711 ? 38 : 36));
            EXPECT_EQ(memcmp(h + 8, "WAVEfmt ", 8), 0);
            EXPECT_EQ(Get32(h + 16), g711 ? 18u : 16u);
            EXPECT_EQ(Get16(h + 20), e.tag);
            EXPECT_EQ(Get16(h + 22), 1u);
            EXPECT_EQ(Get32(h + 24), e.rate);
            EXPECT_EQ(Get32(h + 28), e.bits * e.rate / 8);
            EXPECT_EQ(Get16(h + 32), e.bits / 8);
            EXPECT_EQ(Get16(h + 34), e.bits);
            if (g711) {
                EXPECT_EQ(Get16(h + 36), 0u);
            }
            EXPECT_EQ(memcmp(h + data, "data", 4), 0);
            EXPECT_EQ(Get32(h + data + 4), kData);
        }
    }
    // Values just past the known formats and file formats give size 0.
    EXPECT_EQ(vela::WaveHeaderBytes(FORMAT_COUNT, FILEFORMAT_WAV), 0u);
    EXPECT_EQ(vela::WaveHeaderBytes(FORMAT_DEFAULT, 3), 0u);
}

// Two headers spelled out byte by byte.
TEST(WaveHeader, BytesOfAPcmAndAnALawHeader) {
    // With 264 data bytes (0x0108) the RIFF size is 264 + 36 = 300, or 0x012C.
    const std::vector<uint8_t> pcm = {'R', 'I', 'F', 'F', 0x2C, 0x01, 0,   0,   'W', 'A',  'V',  'E',  'f', 'm',  't',
                                      ' ', 16,  0,   0,   0,    1,    0,   1,   0,   0x80, 0x3E, 0,    0,   0x00, 0x7D,
                                      0,   0,   2,   0,   16,   0,    'd', 'a', 't', 'a',  0x08, 0x01, 0,   0};
    const std::vector<uint8_t> alaw = {'R',  'I',  'F', 'F', 0x2E, 0x01, 0,    0,    'W', 'A', 'V', 'E',
                                       'f',  'm',  't', ' ', 18,   0,    0,    0,    6,   0,   1,   0,
                                       0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,    0,    1,   0,   8,   0,
                                       0,    0,    'd', 'a', 't',  'a',  0x08, 0x01, 0,   0};
    uint8_t h[vela::kMaxWaveHeaderBytes];
    ASSERT_EQ(vela::BuildWaveHeader(FORMAT_DEFAULT, FILEFORMAT_DEFAULT, 16, 16000, 264, h), 44u);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 44), pcm);
    ASSERT_EQ(vela::BuildWaveHeader(FORMAT_ALAW_8K, FILEFORMAT_WAV, 8, 8000, 264, h), 46u);
    EXPECT_EQ(std::vector<uint8_t>(h, h + 46), alaw);
}

}  // namespace
