#include "host/program.h"

#include <csignal>

namespace host {

void start_program() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace host
