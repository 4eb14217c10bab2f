/*
 * Gives each closed standard descriptor /dev/null, so that files opened later cannot take 0, 1 or
 * 2. Reports whether standard output was one of them, and whether standard error is a terminal.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "console.h"

bool occuperFluxFermes()
{
    bool sortieFermee = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD failing with EBADF is how a closed descriptor shows itself.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this very one.
            if (::open("/dev/null", O_RDWR) != fd) {
                continue;
            }
            sortieFermee = sortieFermee || fd == STDOUT_FILENO;
        }
    }
    return sortieFermee;
}

bool erreurSurTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}
