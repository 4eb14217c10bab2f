// The battery port on Windows: the power-status call for the gauge, the
// power manager's sums over the system batteries for the counters, and each
// battery device's own information for what they lack (design capacity,
// cycles, voltage) and for telling batteries apart. 255 and the records'
// flags never leave this file.

// windows.h first: the others build on its types.
#include <windows.h>

#include <powrprof.h>
#include <setupapi.h>
#include <winioctl.h>

// Defines the battery interface GUID in this file rather than in a library.
#include <initguid.h>
#include <poclass.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "batterie.h"

namespace {

// SetupAPI checks cbSize against the record's packed size: 6 bytes on 32-bit
// x86, 8 on 64-bit. A header packing it otherwise would fail every call.
#ifdef _WIN64
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 6);
#endif
// The drivers answer only requests of exactly these sizes.
static_assert(sizeof(SYSTEM_BATTERY_STATE) == 32);
static_assert(sizeof(BATTERY_QUERY_INFORMATION) == 12);
static_assert(sizeof(BATTERY_INFORMATION) == 36);
static_assert(sizeof(BATTERY_WAIT_STATUS) == 20);
static_assert(sizeof(BATTERY_STATUS) == 16);

// What one battery device tells about itself.
struct Batterie {
    std::string chemin;  // the device interface's path
    ULONG etiquette = BATTERY_TAG_INVALID;
    std::string serie;
    std::optional<BATTERY_INFORMATION> information;
    std::optional<ULONG> tension;  // mV
};

std::string versUtf8(const wchar_t* texte, std::size_t longueur)
{
    if (longueur == 0) {
        return {};
    }
    const int n = static_cast<int>(longueur);
    const int taille = WideCharToMultiByte(CP_UTF8, 0, texte, n, nullptr, 0, nullptr, nullptr);
    if (taille <= 0) {
        return {};
    }
    std::string resultat(static_cast<std::size_t>(taille), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texte, n, resultat.data(), taille, nullptr, nullptr);
    return resultat;
}

// One request to the battery's driver; true when it answered with a record of
// exactly the size expected.
template <typename Question, typename Reponse>
bool demander(HANDLE pile, DWORD code, Question& question, Reponse& reponse)
{
    DWORD recu = 0;
    return DeviceIoControl(pile, code, &question, sizeof question, &reponse, sizeof reponse, &recu, nullptr) != 0 &&
           recu == sizeof reponse;
}

std::string lireSerie(HANDLE pile, ULONG etiquette)
{
    BATTERY_QUERY_INFORMATION question{};
    question.BatteryTag = etiquette;
    question.InformationLevel = BatterySerialNumber;
    WCHAR texte[MAX_BATTERY_STRING_SIZE] = {};
    DWORD recu = 0;
    if (DeviceIoControl(pile, IOCTL_BATTERY_QUERY_INFORMATION, &question, sizeof question, texte, sizeof texte, &recu,
                        nullptr) == 0) {
        return {};
    }
    // The driver need not end the string with a null.
    const std::size_t unites = std::min<std::size_t>(recu / sizeof(WCHAR), MAX_BATTERY_STRING_SIZE);
    return versUtf8(texte, wcsnlen(texte, unites));
}

// The battery behind one device interface, or nullopt when its slot is empty
// or it cannot be opened.
std::optional<Batterie> interrogerBatterie(const std::wstring& chemin, bool avecSerie)
{
    HANDLE pile = CreateFileW(chemin.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (pile == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    Batterie batterie;
    batterie.chemin = versUtf8(chemin.data(), chemin.size());
    ULONG attente = 0;  // an empty slot answers at once instead of waiting for a battery
    const bool presente = demander(pile, IOCTL_BATTERY_QUERY_TAG, attente, batterie.etiquette) &&
                          batterie.etiquette != BATTERY_TAG_INVALID;
    if (presente) {
        BATTERY_QUERY_INFORMATION question{};
        question.BatteryTag = batterie.etiquette;
        question.InformationLevel = BatteryInformation;
        BATTERY_INFORMATION information{};
        if (demander(pile, IOCTL_BATTERY_QUERY_INFORMATION, question, information)) {
            batterie.information = information;
        }
        BATTERY_WAIT_STATUS sansAttente{};
        sansAttente.BatteryTag = batterie.etiquette;
        BATTERY_STATUS etat{};
        if (demander(pile, IOCTL_BATTERY_QUERY_STATUS, sansAttente, etat) && etat.Voltage != 0 &&
            etat.Voltage != BATTERY_UNKNOWN_VOLTAGE) {
            batterie.tension = etat.Voltage;
        }
        if (avecSerie) {
            batterie.serie = lireSerie(pile, batterie.etiquette);
        }
    }
    CloseHandle(pile);
    if (!presente) {
        return std::nullopt;
    }
    return batterie;
}

std::optional<std::wstring> cheminInterface(HDEVINFO liste, SP_DEVICE_INTERFACE_DATA& entree)
{
    DWORD taille = 0;
    SetupDiGetDeviceInterfaceDetailW(liste, &entree, nullptr, 0, &taille, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || taille < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        return std::nullopt;
    }
    // Whole DWORDs keep the record aligned.
    std::vector<DWORD> tampon((taille + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(tampon.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (SetupDiGetDeviceInterfaceDetailW(liste, &entree, detail, taille, nullptr, nullptr) == 0) {
        return std::nullopt;
    }
    const std::size_t unites = (taille - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
    return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, unites));
}

// The batteries in their slots, by path. None where the system has no battery
// devices (Wine).
std::vector<Batterie> lireBatteries(bool avecSerie)
{
    std::vector<Batterie> batteries;
    HDEVINFO liste =
        SetupDiGetClassDevsW(&GUID_DEVICE_BATTERY, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (liste == INVALID_HANDLE_VALUE) {
        return batteries;
    }
    SP_DEVICE_INTERFACE_DATA entree{};
    entree.cbSize = sizeof entree;
    // Ends with ERROR_NO_MORE_ITEMS.
    for (DWORD rang = 0; SetupDiEnumDeviceInterfaces(liste, nullptr, &GUID_DEVICE_BATTERY, rang, &entree) != 0;
         ++rang) {
        if (const auto chemin = cheminInterface(liste, entree)) {
            if (auto batterie = interrogerBatterie(*chemin, avecSerie)) {
                batteries.push_back(std::move(*batterie));
            }
        }
    }
    SetupDiDestroyDeviceInfoList(liste);
    std::sort(batteries.begin(), batteries.end(),
              [](const Batterie& a, const Batterie& b) { return a.chemin < b.chemin; });
    return batteries;
}

bool capaciteConnue(ULONG mWh)
{
    return mWh != 0 && mWh != BATTERY_UNKNOWN_CAPACITY;
}

// What the devices add to the power manager's sums.
struct Sante {
    bool relative = false;            // some battery counts in its own units, not mWh
    std::optional<double> origine;    // µWh
    std::optional<double> pleine;     // µWh
    std::optional<double> tension;    // µV
    std::optional<long long> cycles;  // the most worn battery's
};

Sante lireSante()
{
    Sante sante;
    double origine = 0.0;
    double pleine = 0.0;
    bool origineComplete = true;
    bool pleineComplete = true;
    int avecInformation = 0;
    double tensions = 0.0;
    int avecTension = 0;
    for (const Batterie& batterie : lireBatteries(false)) {
        if (batterie.tension) {
            tensions += *batterie.tension * 1000.0;
            ++avecTension;
        }
        if (!batterie.information) {
            // A sum that misses a battery would be plainly wrong.
            origineComplete = false;
            pleineComplete = false;
            continue;
        }
        const BATTERY_INFORMATION& information = *batterie.information;
        if ((information.Capabilities & BATTERY_CAPACITY_RELATIVE) != 0) {
            sante.relative = true;
            continue;
        }
        ++avecInformation;
        origineComplete = origineComplete && capaciteConnue(information.DesignedCapacity);
        pleineComplete = pleineComplete && capaciteConnue(information.FullChargedCapacity);
        origine += information.DesignedCapacity * 1000.0;
        pleine += information.FullChargedCapacity * 1000.0;
        if (information.CycleCount > 0) {
            sante.cycles = std::max<long long>(sante.cycles.value_or(0), information.CycleCount);
        }
    }
    if (avecInformation > 0 && !sante.relative) {
        if (origineComplete) {
            sante.origine = origine;
        }
        if (pleineComplete) {
            sante.pleine = pleine;
        }
    }
    if (sante.relative) {
        sante.cycles.reset();
    }
    if (avecTension > 0) {
        sante.tension = tensions / avecTension;
    }
    return sante;
}

// The power-status call's "unknown" for the charge and the line status.
constexpr BYTE inconnu = 255;

}  // namespace

Jauge lireJauge()
{
    SYSTEM_POWER_STATUS statut{};
    if (GetSystemPowerStatus(&statut) == 0) {
        return {};
    }
    Jauge jauge;
    // An unsigned byte, passed on as the system gives it, but for its "unknown".
    if (statut.BatteryLifePercent != inconnu) {
        jauge.pourcentage = statut.BatteryLifePercent;
    }
    jauge.surSecteur = statut.ACLineStatus == 1;
    return jauge;
}

Releve lireReleve()
{
    Releve releve;
    SYSTEM_POWER_STATUS statut{};
    const bool statutLu = GetSystemPowerStatus(&statut) != 0;
    if (statutLu && statut.BatteryLifePercent <= 100) {
        releve.pourcentage = statut.BatteryLifePercent;
    }
    releve.surSecteur = statutLu && statut.ACLineStatus == 1;

    SYSTEM_BATTERY_STATE etat{};
    if (CallNtPowerInformation(SystemBatteryState, nullptr, 0, &etat, sizeof etat) != 0) {
        // Charging, from the older call's flags (8: charging, 128: no battery).
        releve.seCharge = statutLu && statut.BatteryFlag != inconnu && (statut.BatteryFlag & 128) == 0 &&
                          (statut.BatteryFlag & 8) != 0;
        return releve;
    }
    releve.surSecteur = etat.AcOnLine != 0;
    if (etat.BatteryPresent == 0) {
        return releve;
    }
    releve.seCharge = etat.Charging != 0 || etat.Discharging == 0;
    // mW, negative while discharging. Wine gives 0 when it lacks the voltage,
    // and its sign does not follow the charging state.
    const auto debit = static_cast<LONG>(etat.Rate);
    if (etat.Discharging != 0 && etat.Rate != BATTERY_UNKNOWN_RATE && debit < 0) {
        releve.puissance = -static_cast<double>(debit) * 1000.0;
    }

    const Sante sante = lireSante();
    releve.tension = sante.tension;
    releve.cycles = sante.cycles;
    if (sante.relative || etat.RemainingCapacity == BATTERY_UNKNOWN_CAPACITY) {
        // Not mWh: no counter to give.
        return releve;
    }
    double pleine = capaciteConnue(etat.MaxCapacity) ? etat.MaxCapacity * 1000.0 : sante.pleine.value_or(0.0);
    if (pleine > 0.0) {
        releve.energie = Compteurs{etat.RemainingCapacity * 1000.0, pleine, sante.origine};
    }
    return releve;
}

std::string identifierBatteries()
{
    // As on Linux, one line per battery. The tag changes whenever a battery
    // leaves its slot, so a swap shows even without serial numbers.
    std::string identite;
    for (const Batterie& batterie : lireBatteries(true)) {
        identite += batterie.chemin + "#" + std::to_string(batterie.etiquette) + "=" + batterie.serie + "\n";
    }
    return identite;
}
