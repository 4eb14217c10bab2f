// The battery port on Windows: the power-status call for the gauge, the
// power manager's sums over the system batteries for the counters, and each
// battery device's own answers for what they lack (design capacity, cycles,
// voltage, names) and for telling batteries apart. Every call goes through
// a SystemeWindows, so that the tests can drive the decoding with fake
// devices. 255 and the records' flags never leave this file.

// windows.h first (through the header): the others build on its types.
#include "plateforme/batterie_windows.h"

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
static_assert(sizeof(BATTERY_REPORTING_SCALE) == 8);

// The power-status call's "unknown" for the charge and the line status.
constexpr BYTE inconnu = 255;

// A battery's tag may change while it is asked (it was taken out, or
// swapped): its answers are asked again, this many times at most.
constexpr int essaisEtiquette = 3;

// What is asked of each battery device.
enum class Questions {
    mesure,    // the information, the status and the granularity: the counters
    identite,  // the serial number: which batteries are in
    tout,      // everything: the state
};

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

// Without the blanks and nulls drivers pad their strings with; none when
// nothing is left.
std::optional<std::string> sansBlancs(const std::string& texte)
{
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

// A string of the battery's; the driver need not end it with a null.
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
Peripherique questionner(const SystemeWindows& systeme, HANDLE pile, ULONG etiquette, Questions questions)
{
    Peripherique p;
    p.etiquette = etiquette;
    if (questions != Questions::identite) {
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
    }
    if (questions == Questions::tout) {
        p.modele = lireTexte(systeme, pile, etiquette, BatteryDeviceName);
        p.fabricant = lireTexte(systeme, pile, etiquette, BatteryManufactureName);
    }
    if (questions != Questions::mesure) {
        p.serie = lireTexte(systeme, pile, etiquette, BatterySerialNumber);
    }
    if (questions != Questions::identite) {
        p.echelles = lireEchelles(systeme, pile, etiquette);
    }
    return p;
}

// The battery behind one device interface, or nullopt when its slot is
// empty, it cannot be opened, or its tag never held still while it was asked.
std::optional<Peripherique> interroger(const SystemeWindows& systeme, const std::wstring& chemin, Questions questions)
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
        Peripherique p = questionner(systeme, pile, etiquette, questions);
        // A new tag since: the answers may mix two batteries.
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
std::vector<Peripherique> lirePeripheriques(const SystemeWindows& systeme, Questions questions)
{
    std::vector<Peripherique> batteries;
    for (const std::wstring& chemin : systeme.interfacesBatteries()) {
        if (auto batterie = interroger(systeme, chemin, questions)) {
            batteries.push_back(std::move(*batterie));
        }
    }
    std::sort(batteries.begin(), batteries.end(),
              [](const Peripherique& a, const Peripherique& b) { return a.chemin < b.chemin; });
    return batteries;
}

bool capaciteConnue(ULONG mWh)
{
    return mWh != 0 && mWh != BATTERY_UNKNOWN_CAPACITY;
}

bool relative(const Peripherique& p)
{
    return p.information && (p.information->Capabilities & BATTERY_CAPACITY_RELATIVE) != 0;
}

std::optional<ULONG> tensionDe(const Peripherique& p)
{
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

// What the devices add to the power manager's sums.
struct Sante {
    bool relative = false;              // some battery counts in its own units, not mWh
    std::optional<double> origine;      // µWh
    std::optional<double> pleine;       // µWh
    std::optional<double> tension;      // µV
    std::optional<long long> cycles;    // the most worn battery's
    std::optional<double> granularite;  // µWh, the finest step a battery declares
};

Sante lireSante(const std::vector<Peripherique>& batteries)
{
    Sante sante;
    double origine = 0.0;
    double pleine = 0.0;
    bool origineComplete = true;
    bool pleineComplete = true;
    int avecInformation = 0;
    double tensions = 0.0;
    int avecTension = 0;
    for (const Peripherique& batterie : batteries) {
        if (const auto tension = tensionDe(batterie)) {
            tensions += *tension * 1000.0;
            ++avecTension;
        }
        if (!batterie.information) {
            // A sum that misses a battery would be plainly wrong.
            origineComplete = false;
            pleineComplete = false;
            continue;
        }
        const BATTERY_INFORMATION& information = *batterie.information;
        if (relative(batterie)) {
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
        if (const auto pas = granularite(batterie)) {
            sante.granularite = std::min(sante.granularite.value_or(*pas), static_cast<double>(*pas));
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
        sante.granularite.reset();
    }
    if (avecTension > 0) {
        sante.tension = tensions / avecTension;
    }
    return sante;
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

EtatCharge etatCharge(ULONG etat, bool pleine)
{
    if ((etat & BATTERY_CHARGING) != 0) {
        return EtatCharge::charge;
    }
    if ((etat & BATTERY_DISCHARGING) != 0) {
        return EtatCharge::decharge;
    }
    if ((etat & BATTERY_POWER_ON_LINE) != 0) {
        return pleine ? EtatCharge::pleine : EtatCharge::enAttente;
    }
    return EtatCharge::inconnu;
}

std::optional<int> pourcentage(ULONG maintenant, ULONG pleine)
{
    if (maintenant == BATTERY_UNKNOWN_CAPACITY || !capaciteConnue(pleine)) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(std::min(100.0, 100.0 * maintenant / pleine)));
}

// One battery device as the state shows it. Capacities in the battery's own
// relative units give its percent only.
FicheBatterie decrire(const Peripherique& p)
{
    FicheBatterie fiche;
    fiche.nom = nomDuPeripherique(p.chemin);
    fiche.fabricant = p.fabricant;
    fiche.modele = p.modele;
    fiche.serie = p.serie;
    const bool enMilliwattheures = p.information && !relative(p);
    if (p.information) {
        const BATTERY_INFORMATION& information = *p.information;
        fiche.technologie = chimie(information);
        if (information.CycleCount > 0) {
            fiche.cycles = information.CycleCount;
        }
        if (enMilliwattheures) {
            if (capaciteConnue(information.FullChargedCapacity)) {
                fiche.pleine = information.FullChargedCapacity * 1000LL;
            }
            if (capaciteConnue(information.DesignedCapacity)) {
                fiche.origine = information.DesignedCapacity * 1000LL;
            }
            fiche.granularite = granularite(p);
        }
    }
    if (const auto tension = tensionDe(p)) {
        fiche.tension = *tension * 1000LL;
    }
    if (p.etat) {
        const BATTERY_STATUS& etat = *p.etat;
        const ULONG pleine = p.information ? p.information->FullChargedCapacity : BATTERY_UNKNOWN_CAPACITY;
        if (p.information) {
            fiche.pourcentage = pourcentage(etat.Capacity, pleine);
        }
        const bool chargeComplete = fiche.pourcentage && *fiche.pourcentage >= 100;
        fiche.statut = etatCharge(etat.PowerState, chargeComplete);
        if (enMilliwattheures && etat.Capacity != BATTERY_UNKNOWN_CAPACITY) {
            fiche.maintenant = etat.Capacity * 1000LL;
        }
        // mW, negative while discharging; only its size is shown.
        if (enMilliwattheures && static_cast<ULONG>(etat.Rate) != BATTERY_UNKNOWN_RATE) {
            fiche.puissance = std::llabs(static_cast<long long>(etat.Rate)) * 1000;
        }
    }
    return fiche;
}

// Where the system shows no battery device (Wine): the power manager's sums,
// as one battery without a name.
std::optional<FicheBatterie> decrireSommes(const SystemeWindows& systeme,
                                           const std::optional<SYSTEM_POWER_STATUS>& statut)
{
    FicheBatterie fiche;
    if (statut && statut->BatteryLifePercent <= 100) {
        fiche.pourcentage = statut->BatteryLifePercent;
    }
    SYSTEM_BATTERY_STATE etat{};
    if (!systeme.etatBatteries(etat)) {
        // The older call alone: 128 is no battery, 8 charging.
        if (!fiche.pourcentage || statut->BatteryFlag == inconnu || (statut->BatteryFlag & 128) != 0) {
            return std::nullopt;
        }
        if ((statut->BatteryFlag & 8) != 0) {
            fiche.statut = EtatCharge::charge;
        }
        return fiche;
    }
    if (etat.BatteryPresent == 0) {
        return std::nullopt;
    }
    ULONG etatCourant = 0;
    etatCourant |= etat.AcOnLine != 0 ? BATTERY_POWER_ON_LINE : 0;
    etatCourant |= etat.Discharging != 0 ? BATTERY_DISCHARGING : 0;
    etatCourant |= etat.Charging != 0 ? BATTERY_CHARGING : 0;
    if (etat.RemainingCapacity != BATTERY_UNKNOWN_CAPACITY) {
        fiche.maintenant = etat.RemainingCapacity * 1000LL;
    }
    if (capaciteConnue(etat.MaxCapacity)) {
        fiche.pleine = etat.MaxCapacity * 1000LL;
    }
    const auto part = pourcentage(etat.RemainingCapacity, etat.MaxCapacity);
    fiche.statut = etatCharge(etatCourant, part && *part >= 100);
    if (etat.Rate != BATTERY_UNKNOWN_RATE) {
        fiche.puissance = std::llabs(static_cast<long long>(static_cast<LONG>(etat.Rate))) * 1000;
    }
    return fiche;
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

Jauge lireJaugeAvec(const SystemeWindows& systeme)
{
    const auto statut = lireStatut(systeme);
    if (!statut) {
        return {};
    }
    Jauge jauge;
    // An unsigned byte, passed on as the system gives it, but for its "unknown".
    if (statut->BatteryLifePercent != inconnu) {
        jauge.pourcentage = statut->BatteryLifePercent;
    }
    jauge.surSecteur = statut->ACLineStatus == 1;
    return jauge;
}

Releve lireReleveAvec(const SystemeWindows& systeme)
{
    Releve releve;
    const auto statut = lireStatut(systeme);
    if (statut && statut->BatteryLifePercent <= 100) {
        releve.pourcentage = statut->BatteryLifePercent;
    }
    releve.surSecteur = statut && statut->ACLineStatus == 1;

    SYSTEM_BATTERY_STATE etat{};
    if (!systeme.etatBatteries(etat)) {
        // Charging, from the older call's flags (8: charging, 128: no battery).
        releve.seCharge = statut && statut->BatteryFlag != inconnu && (statut->BatteryFlag & 128) == 0 &&
                          (statut->BatteryFlag & 8) != 0;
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

    const Sante sante = lireSante(lirePeripheriques(systeme, Questions::mesure));
    releve.tension = sante.tension;
    releve.cycles = sante.cycles;
    releve.granularite = sante.granularite;
    if (sante.relative || etat.RemainingCapacity == BATTERY_UNKNOWN_CAPACITY) {
        // Not mWh: no counter to give.
        return releve;
    }
    const double pleine = capaciteConnue(etat.MaxCapacity) ? etat.MaxCapacity * 1000.0 : sante.pleine.value_or(0.0);
    if (pleine > 0.0) {
        releve.energie = Compteurs{etat.RemainingCapacity * 1000.0, pleine, sante.origine};
    }
    return releve;
}

std::string identifierBatteriesAvec(const SystemeWindows& systeme)
{
    // As on Linux, one line per battery. The tag changes whenever a battery
    // leaves its slot, so a swap shows even without serial numbers.
    std::string identite;
    for (const Peripherique& batterie : lirePeripheriques(systeme, Questions::identite)) {
        identite += versUtf8(batterie.chemin.data(), batterie.chemin.size()) + "#" +
                    std::to_string(batterie.etiquette) + "=" + batterie.serie.value_or("") + "\n";
    }
    return identite;
}

EtatAlimentation lireEtatAlimentationAvec(const SystemeWindows& systeme)
{
    EtatAlimentation etatAlimentation;
    const auto statut = lireStatut(systeme);
    if (statut && statut->ACLineStatus != inconnu) {
        etatAlimentation.surSecteur = statut->ACLineStatus == 1;
    } else if (SYSTEM_BATTERY_STATE etat{}; systeme.etatBatteries(etat)) {
        etatAlimentation.surSecteur = etat.AcOnLine != 0;
    }
    for (const Peripherique& p : lirePeripheriques(systeme, Questions::tout)) {
        etatAlimentation.batteries.push_back(decrire(p));
    }
    if (etatAlimentation.batteries.empty()) {
        if (auto sommes = decrireSommes(systeme, statut)) {
            etatAlimentation.batteries.push_back(std::move(*sommes));
        }
    }
    return etatAlimentation;
}

Jauge lireJauge()
{
    return lireJaugeAvec(systemeWindows());
}

Releve lireReleve()
{
    return lireReleveAvec(systemeWindows());
}

std::string identifierBatteries()
{
    return identifierBatteriesAvec(systemeWindows());
}

EtatAlimentation lireEtatAlimentation()
{
    return lireEtatAlimentationAvec(systemeWindows());
}
