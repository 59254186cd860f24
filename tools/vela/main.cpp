// vela: the command-line tool. "vela --version" prints the version; "vela
// voices [--lib DIR]" lists the voices of a voice directory (default: the
// installed share/vela beside the tool).
#include <vela/vela.h>

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct ErrorName {
    int32_t code;
    const char *name;
};
constexpr ErrorName kErrorNames[] = {
#define VELA_X_NAME(code, name, text) {code, #name},
    VELA_ERROR_TABLE(VELA_X_NAME)
#undef VELA_X_NAME
};

// "ERR_NOVOICE (24)"; unknown codes as "error (n)".
std::string ErrorText(int32_t code) {
    for (const ErrorName &e : kErrorNames) {
        if (e.code == code) return std::string(e.name) + " (" + std::to_string(code) + ")";
    }
    return "error (" + std::to_string(code) + ")";
}

std::string DefaultLibDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "../share/vela";
    buf[n] = '\0';
    std::string exe(buf);
    return exe.substr(0, exe.rfind('/')) + "/../share/vela";
}

int Usage() {
    fprintf(stderr,
            "usage: vela --version\n"
            "       vela voices [--lib DIR]\n");
    return 2;
}

int ListVoices(const std::string &libDir) {
    int32_t rc = Vela_Init(libDir.c_str());
    if (rc != ERR_NONE) {
        fprintf(stderr, "vela: cannot open voice directory %s: %s\n", libDir.c_str(), ErrorText(rc).c_str());
        return 1;
    }
    int32_t count = Vela_GetVoiceCount();
    printf("%d voice%s\n", count, count == 1 ? "" : "s");
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaVoiceAttribute a;
        rc = Vela_GetVoiceAttribute(i, &a);
        if (rc != ERR_NONE) {
            fprintf(stderr, "vela: voice %d: %s\n", i, ErrorText(rc).c_str());
            status = 1;
            continue;
        }
        printf("%-32.32s language %-6d %.39s\n", a.szName, a.nLanguage, a.szVoiceID);
    }
    Vela_End();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("vela %s\n", VELA_VERSION_TEXT);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "voices") == 0) {
        std::string libDir = DefaultLibDir();
        for (int i = 2; i < argc; ++i) {
            if (strcmp(argv[i], "--lib") == 0 && i + 1 < argc) {
                libDir = argv[++i];
            } else {
                return Usage();
            }
        }
        return ListVoices(libDir);
    }
    return Usage();
}
