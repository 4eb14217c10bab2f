// The processors on Linux: those online, and the program's affinity.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "plateforme/processeurs.h"

int processeursEnLigne()
{
    return static_cast<int>(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
}

int processeursPermis()
{
    // A machine of more processors than a cpu_set_t counts needs a larger
    // set: the kernel says EINVAL until it is large enough.
    for (int taille = std::max(CPU_SETSIZE, processeursEnLigne()); taille <= 1 << 20; taille *= 2) {
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> ensemble(CPU_ALLOC(taille),
                                                                        [](cpu_set_t* e) { CPU_FREE(e); });
        if (!ensemble) {
            break;
        }
        const std::size_t octets = CPU_ALLOC_SIZE(taille);
        if (::sched_getaffinity(0, octets, ensemble.get()) == 0) {
            return std::max(1, CPU_COUNT_S(octets, ensemble.get()));
        }
        if (errno != EINVAL) {
            break;
        }
    }
    return processeursEnLigne();
}
