// The processors on Windows: those of the system, and the process's affinity.
#include <windows.h>

#include <algorithm>
#include <bitset>

#include "plateforme/processeurs.h"

int processeursEnLigne()
{
    SYSTEM_INFO systeme{};
    GetSystemInfo(&systeme);
    return std::max(1, static_cast<int>(systeme.dwNumberOfProcessors));
}

int processeursPermis()
{
    DWORD_PTR processus = 0;
    DWORD_PTR systeme = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processus, &systeme) == 0 || processus == 0) {
        return processeursEnLigne();
    }
    return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(processus).count());
}
