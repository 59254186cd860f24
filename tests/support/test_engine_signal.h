/*
 * test_engine_signal.h - what the deterministic test engine produces, shared
 * by the engine and the tests that check its output.
 *
 * A segment of L text bytes gives one block per TE_DEFAULT_BLOCK_BYTES text
 * bytes (the voice option "block=N" changes it). Block b holds
 * TE_DEFAULT_SAMPLES samples ("samples=S"): TestEngineSample(offset, b, i),
 * a ramp that encodes the segment's text offset and the block number. Each
 * block carries one insert-info record: type b % 2, value = the text
 * position after the block, offset = TestEngineInfoOffset(b, S).
 *
 * Voice options, from the voice's ExtraInfo (words separated by ';', ','
 * or spaces):
 *   block=N        text bytes per block (N >= 1)
 *   samples=S      samples per block
 *   empty=K        K empty blocks (16 with no audio) before the first block
 *   fail-init      TTSENGINE_Init fails (returns TE_FAIL_CODE)
 *   fail-start     TTSENGINE_SessionStart fails
 *   fail-data=K    TTSENGINE_SessionGetData returns TE_FAIL_CODE at block K
 *   fail-stop      TTSENGINE_SessionStop fails
 *   overrun        reports a length beyond the buffer and a record count
 *                  beyond the capacity (writes only what fits)
 *   loadvoice=R    TTSENGINE_LoadVoice returns R
 *   pace=F         a slow engine: each block takes its audio's duration / F
 *
 * Query calls (exported, C linkage): TestEngine_CallLog() gives one line
 * per engine call since the last TestEngine_ResetLog() (a segment with insert
 * items adds a line "Items" followed by " kind:value:pos:len:argpos:arglen"
 * per item, values signed, after its SessionStart line); TestEngine_
 * OpenSessions() counts engine sessions started and not stopped.
 */
#ifndef VELA_TEST_ENGINE_SIGNAL_H
#define VELA_TEST_ENGINE_SIGNAL_H

#include <stdint.h>

#define TE_DEFAULT_BLOCK_BYTES 4u
#define TE_DEFAULT_SAMPLES 160u
#define TE_FAIL_CODE 99

static inline int16_t TestEngineSample(uint32_t segOffset, uint32_t block, uint32_t i) {
    return (int16_t)((int32_t)((segOffset * 977u + block * 131u + i * 29u) % 50000u) - 25000);
}

static inline uint32_t TestEngineInfoOffset(uint32_t block, uint32_t samples) {
    return 2u * ((block + 1u) % (samples ? samples : 1u));
}

typedef const char *(*PFN_TestEngine_CallLog)(void);
typedef void (*PFN_TestEngine_ResetLog)(void);
typedef int32_t (*PFN_TestEngine_OpenSessions)(void);

#endif
