// The library the test engine built with TE_NEEDS_LIBRARY needs.
extern "C" __attribute__((visibility("default"))) int TestNeeded_Answer() { return 42; }
