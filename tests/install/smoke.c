/* Uses the installed library through its public header: calls that need no
 * voice directory, with their fixed results. */
#include <vela/vela.h>

#include <stdio.h>

/* Passes the result of each library call to expect, which reports a mismatch on standard error and
   counts it here, so that one failure does not stop the later checks. main turns the count into
   the exit status. */
static int failures = 0;

static void expect(const char *what, int32_t got, int32_t want) {
    if (got != want) {
        fprintf(stderr, "%s: got %d, want %d\n", what, (int)got, (int)want);
        ++failures;
    }
}

int main(void) {
    uint32_t counters = 0;
    VelaVoiceAttribute voice;
    expect("Vela_LoadBalanceInit", Vela_LoadBalanceInit(1, 2), 0);
    expect("Vela_LoadBalanceEnd", Vela_LoadBalanceEnd(), 0);
    expect("Vela_Set(NULL)", Vela_Set(NULL), ERR_INVALIDPARAM);
    expect("Vela_GetVoiceAttribute(-1)", Vela_GetVoiceAttribute(-1, &voice), ERR_INVALIDPARAM);
    /* The load balance pair above has already ended, and no other start call precedes these. */
    expect("Vela_GetCounters", Vela_GetCounters(&counters), ERR_NOTINIT);
    expect("Vela_ReConfig", Vela_ReConfig(), ERR_NOTINIT);
    expect("Vela_End", Vela_End(), ERR_NOTINIT);
    expect("Vela_GetVoiceCount", Vela_GetVoiceCount(), 0);
    return failures == 0 ? 0 : 1;
}
