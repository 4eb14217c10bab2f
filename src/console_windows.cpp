#include <io.h>
#include <cstdio>
#include <cstdlib>

#include "console.h"

void attendreTouche()
{
    std::fflush(stdout);
    // The command interpreter prints its own prompt, reads the key and ends
    // the line.
    std::system("pause");  // NOLINT(cert-env33-c): the wait is the interpreter's own
}

bool occuperFluxFermes()
{
    // The C runtime gives a closed stream no descriptor of the program's own
    // files: a write to it fails and is reported as such.
    return false;
}

bool erreurSurTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
