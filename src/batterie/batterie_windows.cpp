// The battery port on Windows: the power-status call for the gauge, the
// power manager's sums over the system batteries for the counters, and each
// battery device's own answers for what they lack (design capacity, cycles,
// voltage, names) and for telling batteries apart. Every call goes through
// a SystemeWindows, so that the tests can drive the decoding with fake
// devices. 255, the "unknown" values and the records' flags never leave
// this file; what the answers make is batteries.cpp's.

// windows.h first (through the header): the others build on its types.
#include "batterie/batterie_windows.h"

#include <powrprof.h>
#include <setupapi.h>
#include <winioctl.h>

// Defines the battery interface GUID in this file rather than in a library.
#include <initguid.h>
#include <poclass.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace {

// QUIRK: SetupAPI rejects a cbSize other than the record's packed size: 6 bytes on 32-bit x86, 8 on 64-bit
// A header packing it otherwise would fail every call.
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
static_assert(sizeof(BATTERY_REPORTING_SCALE) == 8);

// QUIRK: GetSystemPowerStatus gives 255 for a percent or a line status it does not know
constexpr BYTE inconnu = 255;

// A battery's tag may change while it is asked (it was taken out, or
// swapped): its answers are asked again, this many times at most.
constexpr int essaisEtiquette = 3;

// What one battery device told about itself, all under one tag.
struct Peripherique {
    std::wstring chemin;  // the device interface's path
    ULONG etiquette = BATTERY_TAG_INVALID;
    std::optional<BATTERY_INFORMATION> information;
    std::optional<BATTERY_STATUS> etat;
    std::optional<std::string> modele;  // BatteryDeviceName
    std::optional<std::string> fabricant;
    std::optional<std::string> serie;
    std::vector<BATTERY_REPORTING_SCALE> echelles;  // BatteryGranularityInformation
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

// Without its padding; none when nothing is left.
std::optional<std::string> sansBlancs(const std::string& texte)
{
    // QUIRK: drivers pad their strings with blanks and nulls
    const auto debut = texte.find_first_not_of(std::string(" \t\0", 3));
    if (debut == std::string::npos) {
        return std::nullopt;
    }
    return texte.substr(debut, texte.find_last_not_of(std::string(" \t\0", 3)) - debut + 1);
}

// One request for a record of a fixed size; true when the driver answered
// with exactly that size.
template <typename Question, typename Reponse>
bool demander(const SystemeWindows& systeme, HANDLE pile, DWORD code, Question& question, Reponse& reponse)
{
    DWORD recu = 0;
    return systeme.demander(pile, code, &question, sizeof question, &reponse, sizeof reponse, recu) &&
           recu == sizeof reponse;
}

BATTERY_QUERY_INFORMATION questionInformation(ULONG etiquette, BATTERY_QUERY_INFORMATION_LEVEL niveau)
{
    BATTERY_QUERY_INFORMATION question{};
    question.BatteryTag = etiquette;
    question.InformationLevel = niveau;
    return question;
}

// A string of the battery's.
std::optional<std::string> lireTexte(const SystemeWindows& systeme, HANDLE pile, ULONG etiquette,
                                     BATTERY_QUERY_INFORMATION_LEVEL niveau)
{
    BATTERY_QUERY_INFORMATION question = questionInformation(etiquette, niveau);
    std::array<WCHAR, MAX_BATTERY_STRING_SIZE> texte{};
    DWORD recu = 0;
    if (!systeme.demander(pile, IOCTL_BATTERY_QUERY_INFORMATION, &question, sizeof question, texte.data(), sizeof texte,
                          recu)) {
        return std::nullopt;
    }
    // QUIRK: a driver need not end its string with a null
    const std::size_t unites = std::min<std::size_t>(recu / sizeof(WCHAR), texte.size());
    return sansBlancs(versUtf8(texte.data(), wcsnlen(texte.data(), unites)));
}

std::vector<BATTERY_REPORTING_SCALE> lireEchelles(const SystemeWindows& systeme, HANDLE pile, ULONG etiquette)
{
    BATTERY_QUERY_INFORMATION question = questionInformation(etiquette, BatteryGranularityInformation);
    // The driver gives up to four ranges, each with its own step.
    std::array<BATTERY_REPORTING_SCALE, 4> echelles{};
    DWORD recu = 0;
    if (!systeme.demander(pile, IOCTL_BATTERY_QUERY_INFORMATION, &question, sizeof question, echelles.data(),
                          sizeof echelles, recu)) {
        return {};
    }
    const std::size_t nombre = std::min<std::size_t>(recu / sizeof(BATTERY_REPORTING_SCALE), echelles.size());
    return {echelles.begin(), echelles.begin() + static_cast<std::ptrdiff_t>(nombre)};
}

// The battery's tag now; BATTERY_TAG_INVALID when its slot is empty. An empty
// slot answers at once instead of waiting for a battery.
ULONG lireEtiquette(const SystemeWindows& systeme, HANDLE pile)
{
    ULONG attente = 0;
    ULONG etiquette = BATTERY_TAG_INVALID;
    if (!demander(systeme, pile, IOCTL_BATTERY_QUERY_TAG, attente, etiquette)) {
        return BATTERY_TAG_INVALID;
    }
    return etiquette;
}

// Everything asked of the battery under one tag.
Peripherique questionner(const SystemeWindows& systeme, HANDLE pile, ULONG etiquette)
{
    Peripherique p;
    p.etiquette = etiquette;
    BATTERY_QUERY_INFORMATION question = questionInformation(etiquette, BatteryInformation);
    BATTERY_INFORMATION information{};
    if (demander(systeme, pile, IOCTL_BATTERY_QUERY_INFORMATION, question, information)) {
        p.information = information;
    }
    BATTERY_WAIT_STATUS sansAttente{};
    sansAttente.BatteryTag = etiquette;
    BATTERY_STATUS etat{};
    if (demander(systeme, pile, IOCTL_BATTERY_QUERY_STATUS, sansAttente, etat)) {
        p.etat = etat;
    }
    p.modele = lireTexte(systeme, pile, etiquette, BatteryDeviceName);
    p.fabricant = lireTexte(systeme, pile, etiquette, BatteryManufactureName);
    p.serie = lireTexte(systeme, pile, etiquette, BatterySerialNumber);
    p.echelles = lireEchelles(systeme, pile, etiquette);
    return p;
}

// The battery behind one device interface, or nullopt when its slot is
// empty, it cannot be opened, or its tag never held still while it was asked.
std::optional<Peripherique> interroger(const SystemeWindows& systeme, const std::wstring& chemin)
{
    HANDLE pile = systeme.ouvrir(chemin);
    if (pile == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<Peripherique> resultat;
    for (int essai = 0; essai < essaisEtiquette; ++essai) {
        const ULONG etiquette = lireEtiquette(systeme, pile);
        if (etiquette == BATTERY_TAG_INVALID) {
            break;
        }
        Peripherique p = questionner(systeme, pile, etiquette);
        // QUIRK: a battery taken out or swapped gets a new tag: answers under the old one may mix two batteries
        if (lireEtiquette(systeme, pile) == etiquette) {
            p.chemin = chemin;
            resultat = std::move(p);
            break;
        }
    }
    systeme.fermer(pile);
    return resultat;
}

// The batteries in their slots, by path. None where the system has no battery
// devices (Wine).
std::vector<Peripherique> lirePeripheriques(const SystemeWindows& systeme)
{
    std::vector<Peripherique> batteries;
    for (const std::wstring& chemin : systeme.interfacesBatteries()) {
        if (auto batterie = interroger(systeme, chemin)) {
            batteries.push_back(std::move(*batterie));
        }
    }
    std::sort(batteries.begin(), batteries.end(),
              [](const Peripherique& a, const Peripherique& b) { return a.chemin < b.chemin; });
    return batteries;
}

bool capaciteConnue(ULONG mWh)
{
    // QUIRK: drivers give 0 or BATTERY_UNKNOWN_CAPACITY for a capacity they do not know
    return mWh != 0 && mWh != BATTERY_UNKNOWN_CAPACITY;
}

bool relative(const Peripherique& p)
{
    // QUIRK: with BATTERY_CAPACITY_RELATIVE, capacities are in the battery's own units (often percent), not mWh
    return p.information && (p.information->Capabilities & BATTERY_CAPACITY_RELATIVE) != 0;
}

std::optional<ULONG> tensionDe(const Peripherique& p)
{
    // QUIRK: a voltage of 0, or BATTERY_UNKNOWN_VOLTAGE, is a voltage the driver does not know
    if (p.etat && p.etat->Voltage != 0 && p.etat->Voltage != BATTERY_UNKNOWN_VOLTAGE) {
        return p.etat->Voltage;
    }
    return std::nullopt;
}

// The step of the gauge at the present charge: the first range that holds it.
std::optional<long long> granularite(const Peripherique& p)
{
    std::optional<ULONG> pas;
    const bool chargeConnue = p.etat && p.etat->Capacity != BATTERY_UNKNOWN_CAPACITY;
    for (const BATTERY_REPORTING_SCALE& echelle : p.echelles) {
        if (chargeConnue && p.etat->Capacity <= echelle.Capacity) {
            pas = echelle.Granularity;
            break;
        }
        // Past every range, or at an unknown charge: the coarsest step.
        pas = std::max(pas.value_or(0), echelle.Granularity);
    }
    if (!pas || *pas == 0) {
        return std::nullopt;
    }
    return static_cast<long long>(*pas) * 1000;
}

// \\?\acpi#pnp0c0a#1#{72631e54-...} is the interface of the device
// ACPI\PNP0C0A\1: the name Windows shows for the battery's slot.
std::string nomDuPeripherique(const std::wstring& chemin)
{
    std::wstring nom = chemin;
    if (nom.rfind(L"\\\\?\\", 0) == 0) {
        nom.erase(0, 4);
    }
    if (const auto classe = nom.rfind(L"#{"); classe != std::wstring::npos) {
        nom.erase(classe);
    }
    for (wchar_t& c : nom) {
        c = c == L'#' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
    }
    return versUtf8(nom.data(), nom.size());
}

std::optional<std::string> chimie(const BATTERY_INFORMATION& information)
{
    const auto* octets = information.Chemistry;
    return sansBlancs(std::string(reinterpret_cast<const char*>(octets), sizeof information.Chemistry));
}

StatutBrut statutDe(ULONG etat)
{
    if ((etat & BATTERY_CHARGING) != 0) {
        return StatutBrut::charge;
    }
    if ((etat & BATTERY_DISCHARGING) != 0) {
        return StatutBrut::decharge;
    }
    if ((etat & BATTERY_POWER_ON_LINE) != 0) {
        return StatutBrut::branchee;
    }
    return StatutBrut::inconnu;
}

// A rate in mW, negative while discharging; none when unknown.
std::optional<long long> puissanceDe(ULONG brut, bool enDecharge)
{
    const auto debit = static_cast<LONG>(brut);
    // QUIRK: the rate is BATTERY_UNKNOWN_RATE, or 0 while discharging, when Windows (and Wine) cannot tell
    if (brut == BATTERY_UNKNOWN_RATE || (enDecharge && debit == 0)) {
        return std::nullopt;
    }
    return static_cast<long long>(debit) * 1000;
}

// One battery device's answers, "unknown" values left out, in µWh, µV and µW.
BatterieBrute brute(const Peripherique& p)
{
    BatterieBrute batterie;
    batterie.cle = versUtf8(p.chemin.data(), p.chemin.size()) + "#" + std::to_string(p.etiquette);
    batterie.nom = nomDuPeripherique(p.chemin);
    batterie.fabricant = p.fabricant;
    batterie.modele = p.modele;
    batterie.serie = p.serie;
    if (p.information) {
        // Its capacities' unit is known from its information only.
        const BATTERY_INFORMATION& information = *p.information;
        batterie.technologie = chimie(information);
        batterie.cycles = information.CycleCount;
        batterie.unitesPropres = relative(p);
        if (capaciteConnue(information.FullChargedCapacity)) {
            batterie.energie.pleine = information.FullChargedCapacity * 1000LL;
        }
        if (capaciteConnue(information.DesignedCapacity)) {
            batterie.energie.origine = information.DesignedCapacity * 1000LL;
        }
        if (p.etat && p.etat->Capacity != BATTERY_UNKNOWN_CAPACITY) {
            batterie.energie.maintenant = p.etat->Capacity * 1000LL;
        }
        // QUIRK: a relative battery's steps and rate are in its own units too: neither is µWh nor µW
        if (!batterie.unitesPropres) {
            batterie.granularite = granularite(p);
            if (p.etat) {
                batterie.puissance =
                    puissanceDe(static_cast<ULONG>(p.etat->Rate), (p.etat->PowerState & BATTERY_DISCHARGING) != 0);
            }
        }
    }
    if (p.etat) {
        batterie.statut = statutDe(p.etat->PowerState);
    }
    if (const auto tension = tensionDe(p)) {
        batterie.tension = *tension * 1000LL;
    }
    return batterie;
}

std::optional<SYSTEM_POWER_STATUS> lireStatut(const SystemeWindows& systeme)
{
    SYSTEM_POWER_STATUS statut{};
    if (!systeme.etatAlimentation(statut)) {
        return std::nullopt;
    }
    return statut;
}

// The real calls.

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

std::vector<std::wstring> interfacesBatteries()
{
    std::vector<std::wstring> chemins;
    HDEVINFO liste =
        SetupDiGetClassDevsW(&GUID_DEVICE_BATTERY, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (liste == INVALID_HANDLE_VALUE) {
        return chemins;
    }
    SP_DEVICE_INTERFACE_DATA entree{};
    entree.cbSize = sizeof entree;
    // Ends with ERROR_NO_MORE_ITEMS.
    for (DWORD rang = 0; SetupDiEnumDeviceInterfaces(liste, nullptr, &GUID_DEVICE_BATTERY, rang, &entree) != 0;
         ++rang) {
        if (auto chemin = cheminInterface(liste, entree)) {
            chemins.push_back(std::move(*chemin));
        }
    }
    SetupDiDestroyDeviceInfoList(liste);
    return chemins;
}

}  // namespace

const SystemeWindows& systemeWindows()
{
    static const SystemeWindows systeme{
        [](SYSTEM_POWER_STATUS& statut) { return GetSystemPowerStatus(&statut) != 0; },
        [](SYSTEM_BATTERY_STATE& etat) {
            return CallNtPowerInformation(SystemBatteryState, nullptr, 0, &etat, sizeof etat) == 0;
        },
        interfacesBatteries,
        [](const std::wstring& chemin) {
            return CreateFileW(chemin.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        },
        [](HANDLE pile, DWORD code, void* question, DWORD tailleQuestion, void* reponse, DWORD tailleReponse,
           DWORD& recu) {
            return DeviceIoControl(pile, code, question, tailleQuestion, reponse, tailleReponse, &recu, nullptr) != 0;
        },
        [](HANDLE pile) { CloseHandle(pile); },
    };
    return systeme;
}

Alimentation lireAlimentationAvec(const SystemeWindows& systeme)
{
    Alimentation alimentation;
    alimentation.jaugeDuSysteme = true;
    if (const auto statut = lireStatut(systeme)) {
        // An unsigned byte, passed on as the system gives it, but for its "unknown".
        if (statut->BatteryLifePercent != inconnu) {
            alimentation.pourcentage = statut->BatteryLifePercent;
        }
        if (statut->ACLineStatus != inconnu) {
            alimentation.surSecteur = statut->ACLineStatus == 1;
        }
        // 128: no battery; 8: charging.
        if (statut->BatteryFlag != inconnu && (statut->BatteryFlag & 128) == 0) {
            alimentation.seChargeSelonJauge = (statut->BatteryFlag & 8) != 0;
        }
    }
    if (SYSTEM_BATTERY_STATE etat{}; systeme.etatBatteries(etat)) {
        SommesSysteme sommes;
        sommes.presente = etat.BatteryPresent != 0;
        sommes.enCharge = etat.Charging != 0;
        sommes.enDecharge = etat.Discharging != 0;
        sommes.surSecteur = etat.AcOnLine != 0;
        if (etat.RemainingCapacity != BATTERY_UNKNOWN_CAPACITY) {
            sommes.maintenant = etat.RemainingCapacity * 1000LL;
        }
        if (capaciteConnue(etat.MaxCapacity)) {
            sommes.pleine = etat.MaxCapacity * 1000LL;
        }
        sommes.puissance = puissanceDe(etat.Rate, sommes.enDecharge);
        alimentation.sommes = sommes;
    }
    for (const Peripherique& p : lirePeripheriques(systeme)) {
        alimentation.batteries.push_back(brute(p));
    }
    return alimentation;
}

Alimentation lireAlimentation()
{
    return lireAlimentationAvec(systemeWindows());
}
