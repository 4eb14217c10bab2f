#pragma once

// windows.h first: the others build on its types.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "batterie/batteries.h"

// The few calls through which the battery port reaches Windows. The port's
// functions below decode their answers; the tests give fake ones, so that
// the decoding runs where there is no battery device (Wine) or no Windows.
struct SystemeWindows {
    // GetSystemPowerStatus.
    std::function<bool(SYSTEM_POWER_STATUS&)> etatAlimentation;
    // CallNtPowerInformation(SystemBatteryState): the power manager's sums.
    std::function<bool(SYSTEM_BATTERY_STATE&)> etatBatteries;
    // The device paths of the battery class's interfaces (SetupAPI), in the
    // system's order.
    std::function<std::vector<std::wstring>()> interfacesBatteries;
    // CreateFileW on a battery device; INVALID_HANDLE_VALUE when it cannot.
    std::function<HANDLE(const std::wstring&)> ouvrir;
    // DeviceIoControl: true when the driver answered, with recu bytes in reponse.
    std::function<bool(HANDLE, DWORD code, void* question, DWORD tailleQuestion, void* reponse, DWORD tailleReponse,
                       DWORD& recu)>
        demander;
    // CloseHandle.
    std::function<void(HANDLE)> fermer;
};

// The real system.
const SystemeWindows& systemeWindows();

// One reading of the supply through systeme.
Alimentation lireAlimentationAvec(const SystemeWindows& systeme);

inline Jauge lireJaugeAvec(const SystemeWindows& systeme)
{
    return jaugeDe(lireAlimentationAvec(systeme));
}

inline Releve lireReleveAvec(const SystemeWindows& systeme)
{
    return releveDe(lireAlimentationAvec(systeme));
}

inline std::string identifierBatteriesAvec(const SystemeWindows& systeme)
{
    return identifierBatteries(lireAlimentationAvec(systeme));
}

inline EtatAlimentation lireEtatAlimentationAvec(const SystemeWindows& systeme)
{
    return etatDe(lireAlimentationAvec(systeme));
}
