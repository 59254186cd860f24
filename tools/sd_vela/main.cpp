// sd_vela: the Speech Dispatcher output module of Vela. Speech Dispatcher
// starts it as "sd_vela CONFIGFILE" and speaks with it over its standard
// input and output; standard error is the module's log.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

#include "channel.h"
#include "module.h"
#include "module_config.h"

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    // The protocol keeps the real standard output; whatever else prints to
    // it lands in the log instead.
    const int protocolOut = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (protocolOut < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        perror("sd_vela: standard output");
        return 1;
    }
    sd_vela::ModuleConfig config;
    if (argc > 1) sd_vela::ReadModuleConfig(argv[1], &config);
    sd_vela::Channel channel(STDIN_FILENO, protocolOut);
    sd_vela::Module module(&channel, config);
    return module.Run();
}
