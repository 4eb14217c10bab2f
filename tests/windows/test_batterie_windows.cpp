// The Windows battery port's decoding, driven by fake battery devices and a
// fake power manager: what no machine without a battery device (Wine) runs.
#include <gtest/gtest.h>

#include "batterie/batterie_windows.h"

// After windows.h, which the header brings.
#include <winioctl.h>

#include <poclass.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rapport/etat.h"

// Failures show the battery as --etat --json would, with its gauge's step.
void PrintTo(const FicheBatterie& fiche, std::ostream* flux)
{
    EtatAlimentation etat;
    etat.batteries.push_back(fiche);
    *flux << etatJson(etat) << " granularite " << fiche.granularite.value_or(-1);
}

namespace {

constexpr const wchar_t* cheminAcpi = L"\\\\?\\acpi#pnp0c0a#1#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}";
constexpr const wchar_t* cheminAcpi2 = L"\\\\?\\acpi#pnp0c0a#2#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}";

// A battery device as its driver answers. Calls are counted from 1, the
// opening included: echecAuAppel makes that one fail.
struct FauxPeripherique {
    std::wstring chemin = cheminAcpi;
    std::function<ULONG(int appel)> etiquette = [](int) { return 7UL; };  // 0: the slot is empty
    std::optional<BATTERY_INFORMATION> information;
    std::optional<BATTERY_STATUS> etat;
    // The strings as the driver writes them, without a null unless given.
    std::map<BATTERY_QUERY_INFORMATION_LEVEL, std::wstring> textes;
    std::vector<BATTERY_REPORTING_SCALE> echelles;
    int echecAuAppel = 0;
    int appels = 0;
};

BATTERY_INFORMATION information(ULONG origine, ULONG pleine, ULONG cycles, ULONG capacites = BATTERY_SYSTEM_BATTERY)
{
    BATTERY_INFORMATION i{};
    i.Capabilities = capacites;
    i.Technology = 1;  // rechargeable
    std::memcpy(i.Chemistry, "LION", 4);
    i.DesignedCapacity = origine;
    i.FullChargedCapacity = pleine;
    i.CycleCount = cycles;
    return i;
}

BATTERY_STATUS etat(ULONG etatCourant, ULONG capacite, ULONG tension, LONG debit)
{
    return BATTERY_STATUS{etatCourant, capacite, tension, debit};
}

// A battery that answers everything: 50 Wh new, 45 Wh full, 30 Wh now,
// discharging at 15 W under 11.4 V.
FauxPeripherique batterieComplete(const wchar_t* chemin = cheminAcpi)
{
    FauxPeripherique p;
    p.chemin = chemin;
    p.information = information(50000, 45000, 212);
    p.etat = etat(BATTERY_DISCHARGING, 30000, 11400, -15000);
    p.textes = {{BatteryDeviceName, L"5B10W13930"},
                {BatteryManufactureName, std::wstring(L"SMP\0", 4)},
                {BatterySerialNumber, L"  1234  "}};
    p.echelles = {{10, 20000}, {20, 40000}, {50, BATTERY_UNKNOWN_CAPACITY}};
    return p;
}

FicheBatterie ficheComplete()
{
    FicheBatterie f;
    f.nom = "ACPI\\PNP0C0A\\1";
    f.fabricant = "SMP";
    f.modele = "5B10W13930";
    f.serie = "1234";
    f.technologie = "LION";
    f.statut = EtatCharge::decharge;
    f.pourcentage = 67;
    f.maintenant = 30'000'000;
    f.pleine = 45'000'000;
    f.origine = 50'000'000;
    f.cycles = 212;
    f.tension = 11'400'000;
    f.puissance = 15'000'000;
    f.granularite = 20'000;  // 30 Wh lies in the second range
    return f;
}

SYSTEM_POWER_STATUS statutAlimentation(BYTE secteur, BYTE drapeaux, BYTE pourcentage)
{
    SYSTEM_POWER_STATUS s{};
    s.ACLineStatus = secteur;
    s.BatteryFlag = drapeaux;
    s.BatteryLifePercent = pourcentage;
    return s;
}

SYSTEM_BATTERY_STATE sommes(bool secteur, bool decharge, ULONG maintenant, ULONG pleine, ULONG debit)
{
    SYSTEM_BATTERY_STATE e{};
    e.AcOnLine = secteur;
    e.BatteryPresent = TRUE;
    e.Charging = !decharge && secteur;
    e.Discharging = decharge;
    e.MaxCapacity = pleine;
    e.RemainingCapacity = maintenant;
    e.Rate = debit;
    return e;
}

// The system the port sees: the power status, the power manager's sums and
// the battery devices; every handle it opens must be closed.
struct FauxSysteme {
    std::optional<SYSTEM_POWER_STATUS> statut = statutAlimentation(0, 1, 67);
    std::optional<SYSTEM_BATTERY_STATE> etatBatteries = sommes(false, true, 30000, 45000, static_cast<ULONG>(-15000));
    std::vector<FauxPeripherique> peripheriques;
    int ouverts = 0;

    FauxPeripherique& de(HANDLE pile) { return peripheriques.at(reinterpret_cast<std::uintptr_t>(pile) - 1); }

    bool repondre(HANDLE pile, DWORD code, const void* question, DWORD tailleQuestion, void* reponse,
                  DWORD tailleReponse, DWORD& recu)
    {
        FauxPeripherique& p = de(pile);
        const int appel = ++p.appels;
        const ULONG etiquette = p.etiquette(appel);
        recu = 0;
        if (appel == p.echecAuAppel) {
            return false;
        }
        const auto donner = [&](const void* donnees, std::size_t taille) {
            if (taille > tailleReponse) {
                return false;
            }
            std::memcpy(reponse, donnees, taille);
            recu = static_cast<DWORD>(taille);
            return true;
        };
        if (code == IOCTL_BATTERY_QUERY_TAG) {
            // Asked with a wait of 0 ms: an empty slot answers at once, with an error.
            if (tailleQuestion != sizeof(ULONG) || etiquette == BATTERY_TAG_INVALID) {
                return false;
            }
            return donner(&etiquette, sizeof etiquette);
        }
        if (code == IOCTL_BATTERY_QUERY_STATUS) {
            BATTERY_WAIT_STATUS attente{};
            if (tailleQuestion != sizeof attente) {
                return false;
            }
            std::memcpy(&attente, question, sizeof attente);
            return attente.BatteryTag == etiquette && p.etat && donner(&*p.etat, sizeof *p.etat);
        }
        if (code != IOCTL_BATTERY_QUERY_INFORMATION || tailleQuestion != sizeof(BATTERY_QUERY_INFORMATION)) {
            return false;
        }
        BATTERY_QUERY_INFORMATION q{};
        std::memcpy(&q, question, sizeof q);
        // A driver answers only for the battery in its slot now.
        if (q.BatteryTag != etiquette) {
            return false;
        }
        if (q.InformationLevel == BatteryInformation) {
            return p.information && donner(&*p.information, sizeof *p.information);
        }
        if (q.InformationLevel == BatteryGranularityInformation) {
            return !p.echelles.empty() &&
                   donner(p.echelles.data(), p.echelles.size() * sizeof(BATTERY_REPORTING_SCALE));
        }
        const auto texte = p.textes.find(q.InformationLevel);
        if (texte == p.textes.end()) {
            return false;
        }
        return donner(texte->second.data(), texte->second.size() * sizeof(wchar_t));
    }

    SystemeWindows systeme()
    {
        return SystemeWindows{
            [this](SYSTEM_POWER_STATUS& s) {
                s = statut.value_or(SYSTEM_POWER_STATUS{});
                return statut.has_value();
            },
            [this](SYSTEM_BATTERY_STATE& e) {
                e = etatBatteries.value_or(SYSTEM_BATTERY_STATE{});
                return etatBatteries.has_value();
            },
            [this] {
                std::vector<std::wstring> chemins;
                for (const auto& p : peripheriques) {
                    chemins.push_back(p.chemin);
                }
                return chemins;
            },
            [this](const std::wstring& chemin) {
                for (std::size_t i = 0; i < peripheriques.size(); ++i) {
                    FauxPeripherique& p = peripheriques[i];
                    if (p.chemin == chemin && ++p.appels != p.echecAuAppel) {
                        ++ouverts;
                        return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(i + 1));
                    }
                }
                return INVALID_HANDLE_VALUE;
            },
            [this](HANDLE pile, DWORD code, void* question, DWORD tailleQuestion, void* reponse, DWORD tailleReponse,
                   DWORD& recu) {
                return repondre(pile, code, question, tailleQuestion, reponse, tailleReponse, recu);
            },
            [this](HANDLE) { --ouverts; },
        };
    }
};

EtatAlimentation lireEtat(FauxSysteme& faux)
{
    const EtatAlimentation etat = lireEtatAlimentationAvec(faux.systeme());
    EXPECT_EQ(faux.ouverts, 0) << "a device was left open";
    return etat;
}

TEST(BatterieWindows, uneBatterie)
{
    FauxSysteme faux;
    faux.peripheriques = {batterieComplete()};
    const EtatAlimentation etat = lireEtat(faux);
    ASSERT_EQ(etat.batteries.size(), 1U);
    EXPECT_EQ(etat.batteries[0], ficheComplete());
    EXPECT_EQ(etat.surSecteur, false);
    // Each device asked once: open, tag, information, status, three strings,
    // granularity, the tag again.
    EXPECT_EQ(faux.peripheriques[0].appels, 9);

    const Releve releve = lireReleveAvec(faux.systeme());
    EXPECT_EQ(releve.pourcentage, 67);
    ASSERT_TRUE(releve.energie);
    EXPECT_EQ(releve.energie->maintenant, 30e6);
    EXPECT_EQ(releve.energie->pleine, 45e6);
    EXPECT_EQ(releve.energie->origine, 50e6);
    EXPECT_FALSE(releve.charge);
    EXPECT_EQ(releve.granularite, 20e3);
    EXPECT_EQ(releve.cycles, 212);
    EXPECT_EQ(releve.tension, 11.4e6);
    EXPECT_EQ(releve.puissance, 15e6);
    EXPECT_FALSE(releve.seCharge);
    EXPECT_EQ(identifierBatteriesAvec(faux.systeme()),
              "\\\\?\\acpi#pnp0c0a#1#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}#7=1234\n");
    EXPECT_EQ(releve.batteries, identifierBatteriesAvec(faux.systeme()));
    EXPECT_EQ(faux.ouverts, 0);
}

TEST(BatterieWindows, deuxBatteries)
{
    FauxSysteme faux;
    FauxPeripherique seconde = batterieComplete(cheminAcpi2);
    seconde.information = information(20000, 10000, 500);
    seconde.etat = etat(BATTERY_POWER_ON_LINE | BATTERY_CHARGING, 5000, 12000, 8000);
    seconde.textes = {{BatterySerialNumber, L"B2"}};
    seconde.echelles.clear();
    seconde.etiquette = [](int) { return 9UL; };
    // The system lists them in any order; the port by path.
    faux.peripheriques = {seconde, batterieComplete()};
    faux.etatBatteries = sommes(true, false, 35000, 55000, 8000);
    faux.statut = statutAlimentation(1, 8, 64);

    const EtatAlimentation etat = lireEtat(faux);
    ASSERT_EQ(etat.batteries.size(), 2U);
    EXPECT_EQ(etat.batteries[0], ficheComplete());
    FicheBatterie attendue;
    attendue.nom = "ACPI\\PNP0C0A\\2";
    attendue.serie = "B2";
    attendue.technologie = "LION";
    attendue.statut = EtatCharge::charge;
    attendue.pourcentage = 50;
    attendue.maintenant = 5'000'000;
    attendue.pleine = 10'000'000;
    attendue.origine = 20'000'000;
    attendue.cycles = 500;
    attendue.tension = 12'000'000;
    attendue.puissance = 8'000'000;
    EXPECT_EQ(etat.batteries[1], attendue);
    EXPECT_EQ(etat.surSecteur, true);

    // The counters: the power manager's sums, with the devices' design
    // capacities summed, the most worn battery's cycles, the mean voltage.
    const Releve releve = lireReleveAvec(faux.systeme());
    ASSERT_TRUE(releve.energie);
    EXPECT_EQ(releve.energie->maintenant, 35e6);
    EXPECT_EQ(releve.energie->pleine, 55e6);
    EXPECT_EQ(releve.energie->origine, 70e6);
    EXPECT_EQ(releve.granularite, 20e3);  // the finest step declared: the second battery declares none
    EXPECT_EQ(releve.cycles, 500);
    EXPECT_EQ(releve.tension, 11.7e6);
    EXPECT_TRUE(releve.seCharge);
    EXPECT_TRUE(releve.surSecteur);
    EXPECT_EQ(identifierBatteriesAvec(faux.systeme()),
              "\\\\?\\acpi#pnp0c0a#1#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}#7=1234\n"
              "\\\\?\\acpi#pnp0c0a#2#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}#9=B2\n");
}

TEST(BatterieWindows, capacitesRelatives)
{
    // Counted in the battery's own units: its percent only, no energy, no
    // power, no step; and no sum of the counters either.
    FauxSysteme faux;
    FauxPeripherique p = batterieComplete();
    p.information = information(100, 100, 80, BATTERY_SYSTEM_BATTERY | BATTERY_CAPACITY_RELATIVE);
    p.etat = etat(BATTERY_DISCHARGING, 57, 11400, -3);
    faux.peripheriques = {p};
    const EtatAlimentation etat = lireEtat(faux);
    ASSERT_EQ(etat.batteries.size(), 1U);
    FicheBatterie attendue = ficheComplete();
    attendue.pourcentage = 57;
    attendue.maintenant.reset();
    attendue.pleine.reset();
    attendue.origine.reset();
    attendue.puissance.reset();
    attendue.granularite.reset();
    attendue.cycles = 80;
    EXPECT_EQ(etat.batteries[0], attendue);

    const Releve releve = lireReleveAvec(faux.systeme());
    EXPECT_FALSE(releve.energie);
    EXPECT_FALSE(releve.cycles);
    EXPECT_FALSE(releve.granularite);
    // Its own units are no mWh: no full energy either.
    EXPECT_FALSE(releve.pleineSansCompteur);
}

TEST(BatterieWindows, pleineSansCompteur)
{
    // The power manager's sums alone (as under Wine), their remaining
    // capacity unknown: the percent is the measurement, in W over the full
    // energy; with the remaining capacity, the counter as ever.
    for (const bool restanteConnue : {false, true}) {
        FauxSysteme faux;
        faux.etatBatteries = sommes(false, true, restanteConnue ? 30000 : BATTERY_UNKNOWN_CAPACITY, 45000, 15000);
        const Releve releve = lireReleveAvec(faux.systeme());
        EXPECT_EQ(releve.energie.has_value(), restanteConnue);
        EXPECT_EQ(releve.pleineSansCompteur, restanteConnue ? std::nullopt : std::optional<double>(45e6));
    }
}

TEST(BatterieWindows, etiquetteQuiChange)
{
    const struct {
        const char* nom;
        std::function<ULONG(int)> etiquette;
        bool decrite;  // the device gives a battery
        ULONG etiquetteFinale;
    } cas[] = {
        // Swapped after the first question: asked again, under the new tag.
        {"remplacee", [](int appel) { return appel <= 3 ? 7UL : 8UL; }, true, 8},
        // Taken out: its slot is empty.
        {"retiree", [](int appel) { return appel <= 3 ? 7UL : 0UL; }, false, 0},
        // A new tag at every call: never one battery throughout.
        {"instable", [](int appel) { return static_cast<ULONG>(appel); }, false, 0},
    };
    for (const auto& c : cas) {
        FauxSysteme faux;
        FauxPeripherique p = batterieComplete();
        p.etiquette = c.etiquette;
        faux.peripheriques = {p};
        faux.etatBatteries->BatteryPresent = FALSE;  // no sums to fall back on
        const EtatAlimentation etat = lireEtat(faux);
        EXPECT_LE(faux.peripheriques[0].appels, 1 + 3 * 8) << c.nom;  // a bounded number of tries
        if (c.decrite) {
            ASSERT_EQ(etat.batteries.size(), 1U) << c.nom;
            EXPECT_EQ(etat.batteries[0], ficheComplete()) << c.nom;
            faux.peripheriques[0].appels = 100;  // past the swap
            EXPECT_EQ(identifierBatteriesAvec(faux.systeme()),
                      "\\\\?\\acpi#pnp0c0a#1#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}#" +
                          std::to_string(c.etiquetteFinale) + "=1234\n")
                << c.nom;
        } else {
            EXPECT_TRUE(etat.batteries.empty()) << c.nom;
        }
    }
}

TEST(BatterieWindows, textesManquantsOuNonTermines)
{
    const std::wstring pleinSansNul(MAX_BATTERY_STRING_SIZE, L'X');
    const struct {
        const char* nom;
        std::optional<std::wstring> texte;  // none: the driver refuses the question
        std::optional<std::string> attendu;
    } cas[] = {
        {"manquant", std::nullopt, std::nullopt},
        {"sansNul", L"DELL 7FHHV", "DELL 7FHHV"},
        {"avecNul", std::wstring(L"DELL\0garbage", 12), "DELL"},
        {"toutLeTamponSansNul", pleinSansNul, std::string(MAX_BATTERY_STRING_SIZE, 'X')},
        {"blancs", L"   ", std::nullopt},
        {"vide", L"", std::nullopt},
        {"nulSeul", std::wstring(1, L'\0'), std::nullopt},
        {"accent", L"Batt\u00e9rie", "Batt\xc3\xa9rie"},
        // A lone surrogate is no character: replaced, never dropped.
        {"demiPaire", std::wstring(L"A") + wchar_t(0xD800) + L"B",
         "A\xef\xbf\xbd"
         "B"},
    };
    for (const auto& c : cas) {
        FauxSysteme faux;
        FauxPeripherique p = batterieComplete();
        p.textes.erase(BatteryDeviceName);
        if (c.texte) {
            p.textes[BatteryDeviceName] = *c.texte;
        }
        faux.peripheriques = {p};
        const EtatAlimentation etat = lireEtat(faux);
        ASSERT_EQ(etat.batteries.size(), 1U) << c.nom;
        EXPECT_EQ(etat.batteries[0].modele, c.attendu) << c.nom;
        EXPECT_EQ(etat.batteries[0].fabricant, "SMP") << c.nom;
    }
    // A string longer than the largest a battery may give is refused by the
    // driver (its buffer is too small): no string.
    FauxSysteme faux;
    FauxPeripherique p = batterieComplete();
    p.textes[BatteryDeviceName] = std::wstring(MAX_BATTERY_STRING_SIZE + 1, L'Y');
    faux.peripheriques = {p};
    EXPECT_EQ(lireEtat(faux).batteries.at(0).modele, std::nullopt);
}

TEST(BatterieWindows, unAppelEchoueAChaqueFois)
{
    // The calls of one description, in order: each fails in turn; what it
    // would have told is missing, and nothing else.
    const auto sans = [](auto modifier) {
        FicheBatterie f = ficheComplete();
        modifier(f);
        return f;
    };
    const struct {
        int appel;
        const char* quoi;
        std::optional<FicheBatterie> attendue;
    } cas[] = {
        {1, "ouverture", std::nullopt},
        {2, "etiquette", std::nullopt},
        {3, "information", sans([](FicheBatterie& f) {
             f.technologie.reset();
             f.cycles.reset();
             f.maintenant.reset();
             f.pleine.reset();
             f.origine.reset();
             f.pourcentage.reset();
             f.puissance.reset();
             f.granularite.reset();
         })},
        {4, "etat", sans([](FicheBatterie& f) {
             f.statut = EtatCharge::inconnu;
             f.pourcentage.reset();
             f.maintenant.reset();
             f.tension.reset();
             f.puissance.reset();
             f.granularite = 50'000;  // at an unknown charge, the coarsest step
         })},
        {5, "nom", sans([](FicheBatterie& f) { f.modele.reset(); })},
        {6, "fabricant", sans([](FicheBatterie& f) { f.fabricant.reset(); })},
        {7, "serie", sans([](FicheBatterie& f) { f.serie.reset(); })},
        {8, "granularite", sans([](FicheBatterie& f) { f.granularite.reset(); })},
        // The second look at the tag fails: asked again, all of it.
        {9, "etiquetteEncore", ficheComplete()},
    };
    for (const auto& c : cas) {
        FauxSysteme faux;
        FauxPeripherique p = batterieComplete();
        p.echecAuAppel = c.appel;
        faux.peripheriques = {p};
        faux.etatBatteries->BatteryPresent = FALSE;
        const EtatAlimentation etat = lireEtat(faux);
        if (!c.attendue) {
            EXPECT_TRUE(etat.batteries.empty()) << c.quoi;
            continue;
        }
        ASSERT_EQ(etat.batteries.size(), 1U) << c.quoi;
        EXPECT_EQ(etat.batteries[0], *c.attendue) << c.quoi;
    }
}

TEST(BatterieWindows, granularite)
{
    const struct {
        ULONG capacite;
        std::vector<BATTERY_REPORTING_SCALE> echelles;
        std::optional<long long> attendue;
    } cas[] = {
        {15000, {{10, 20000}, {20, 40000}, {50, BATTERY_UNKNOWN_CAPACITY}}, 10'000},
        {20000, {{10, 20000}, {20, 40000}}, 10'000},
        {40001, {{10, 20000}, {20, 40000}}, 20'000},  // past every range: the coarsest
        {30000, {{0, 50000}}, std::nullopt},          // a step of 0 tells nothing
        {30000, {}, std::nullopt},
    };
    for (const auto& c : cas) {
        FauxSysteme faux;
        FauxPeripherique p = batterieComplete();
        p.etat->Capacity = c.capacite;
        p.echelles = c.echelles;
        faux.peripheriques = {p};
        EXPECT_EQ(lireEtat(faux).batteries.at(0).granularite, c.attendue) << c.capacite;
    }
}

TEST(BatterieWindows, sansPeripherique)
{
    // As under Wine: no battery device, the power manager's sums as one
    // battery without a name; the older call alone when the power manager
    // does not answer; nothing when both say there is no battery.
    FauxSysteme faux;
    FicheBatterie sommesSeules;
    sommesSeules.statut = EtatCharge::decharge;
    sommesSeules.pourcentage = 67;
    sommesSeules.maintenant = 30'000'000;
    sommesSeules.pleine = 45'000'000;
    sommesSeules.puissance = 15'000'000;
    EtatAlimentation etat = lireEtat(faux);
    ASSERT_EQ(etat.batteries.size(), 1U);
    EXPECT_EQ(etat.batteries[0], sommesSeules);
    EXPECT_EQ(etat.surSecteur, false);

    faux.etatBatteries.reset();
    faux.statut = statutAlimentation(1, 8, 80);
    etat = lireEtat(faux);
    ASSERT_EQ(etat.batteries.size(), 1U);
    FicheBatterie statutSeul;
    statutSeul.statut = EtatCharge::charge;
    statutSeul.pourcentage = 80;
    EXPECT_EQ(etat.batteries[0], statutSeul);
    EXPECT_EQ(etat.surSecteur, true);

    faux.statut = statutAlimentation(255, 128, 255);
    etat = lireEtat(faux);
    EXPECT_TRUE(etat.batteries.empty());
    EXPECT_EQ(etat.surSecteur, std::nullopt);  // neither call can tell
    faux.statut.reset();
    EXPECT_TRUE(lireEtat(faux).batteries.empty());

    // The gauge: the power status's byte, but for its "unknown".
    faux.statut = statutAlimentation(1, 0, 255);
    EXPECT_EQ(lireJaugeAvec(faux.systeme()).pourcentage, std::nullopt);
    EXPECT_TRUE(lireJaugeAvec(faux.systeme()).surSecteur);
    faux.statut = statutAlimentation(0, 0, 42);
    EXPECT_EQ(lireJaugeAvec(faux.systeme()).pourcentage, 42);
}

// A rate of 0 while discharging is Windows' (and Wine's) "cannot tell", not
// a battery that draws nothing; a rate past any battery's is no reading.
TEST(BatterieWindows, debitInconnu)
{
    const struct {
        const char* nom;
        ULONG etatCourant;
        LONG debit;  // mW, as the device and the power manager give it
        std::optional<long long> puissance;
    } cas[] = {
        {"decharge", BATTERY_DISCHARGING, -15000, 15'000'000},
        {"dechargeDebitNul", BATTERY_DISCHARGING, 0, std::nullopt},
        {"branchee", BATTERY_POWER_ON_LINE, 0, 0},
        {"enCharge", BATTERY_POWER_ON_LINE | BATTERY_CHARGING, 8000, 8'000'000},
        {"debitInconnu", BATTERY_DISCHARGING, static_cast<LONG>(BATTERY_UNKNOWN_RATE), std::nullopt},
        {"debitEnorme", BATTERY_DISCHARGING, -2'000'000'000, std::nullopt},
    };
    for (const auto& c : cas) {
        const bool decharge = (c.etatCourant & BATTERY_DISCHARGING) != 0;
        const ULONG debit = static_cast<ULONG>(c.debit);
        // A battery device.
        FauxSysteme faux;
        FauxPeripherique p = batterieComplete();
        p.etat = etat(c.etatCourant, 30000, 11400, c.debit);
        faux.peripheriques = {p};
        faux.etatBatteries = sommes(!decharge, decharge, 30000, 45000, debit);
        EXPECT_EQ(lireEtat(faux).batteries.at(0).puissance, c.puissance) << c.nom;
        // The power manager's sums alone, as under Wine.
        faux.peripheriques.clear();
        EXPECT_EQ(lireEtat(faux).batteries.at(0).puissance, c.puissance) << c.nom;
        const Releve releve = lireReleveAvec(faux.systeme());
        EXPECT_EQ(releve.puissance,
                  decharge && c.puissance ? std::optional<double>(static_cast<double>(*c.puissance)) : std::nullopt)
            << c.nom;
    }
}

TEST(BatterieWindows, nomDuPeripherique)
{
    const struct {
        const wchar_t* chemin;
        const char* nom;
    } cas[] = {
        {cheminAcpi, "ACPI\\PNP0C0A\\1"},
        {L"\\\\?\\root#battery#0000#{72631e54-78a4-11d0-bcf7-00aa00b7b32a}", "ROOT\\BATTERY\\0000"},
        {L"batterie", "BATTERIE"},
    };
    for (const auto& c : cas) {
        FauxSysteme faux;
        faux.peripheriques = {batterieComplete(c.chemin)};
        EXPECT_EQ(lireEtat(faux).batteries.at(0).nom, c.nom);
    }
}

}  // namespace
