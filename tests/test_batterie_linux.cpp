/*
 * Tests the Linux power-supply readers by building fake sysfs-style trees of ENTRY/attribute files
 * in a temporary directory and reading them back. Each test builds an Arbre, often by joining
 * batterie() trees with operator+, lets ArbreTemporaire write it to disk, then calls
 * lireJaugeDans, lireReleveDans, identifierBatteriesDans or lireEtatAlimentationDans on its root
 * and compares the result. The ArbreTemporaire must outlive the read, since its destructor removes
 * the tree. The Etat tests also pass the state through formaterEtat, etatJson and sante to check
 * the text and JSON output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "batterie/batterie_linux.h"
#include "rapport/etat.h"

// Failures show the battery as --etat --json would.
void PrintTo(const FicheBatterie& fiche, std::ostream* flux)
{
    *flux << etatJson(EtatAlimentation{{fiche}, std::nullopt});
}

namespace {

namespace fs = std::filesystem;

// "ENTRY/attribute" → contents; "<fifo>" makes a named pipe, "<dossier>" a
// directory, in place of the file.
using Arbre = std::vector<std::pair<std::string, std::string>>;

// A power-supply tree in a fresh temporary directory, removed afterwards.
class ArbreTemporaire {
public:
    // Writes the entries in list order, creating parent directories as needed. A later plain-file
    // entry with the same path truncates and replaces an earlier one, which is what lets base +
    // attributs override a base value further down.
    explicit ArbreTemporaire(const Arbre& fichiers)
    {
        // mkdtemp needs a writable buffer ending in six X characters, which it replaces in place
        // with a unique suffix.
        std::string modele = (fs::temp_directory_path() / "alimentation-XXXXXX").string();
        // On success modele now holds the created directory's path. On failure the throw inside
        // the conditional ends construction before racine_ is set, so the destructor does not run.
        racine_ = mkdtemp(modele.data()) != nullptr ? modele : throw std::runtime_error("mkdtemp");
        for (const auto& [chemin, contenu] : fichiers) {
            const fs::path fichier = racine_ / chemin;
            // create_directories does nothing when the parent already exists, so the attributes of
            // one entry share its directory.
            fs::create_directories(fichier.parent_path());
            if (contenu == "<fifo>") {
                // Opening a named pipe for reading blocks until a writer appears, and none ever
                // does here. The cases using <fifo> expect the readers to return anyway and treat
                // the attribute as unreadable.
                mkfifo(fichier.c_str(), 0600);
            } else if (contenu == "<dossier>") {
                fs::create_directory(fichier);
            } else {
                // The temporary stream writes the text exactly, with no newline added, so each
                // case chooses whether its value ends in one.
                std::ofstream(fichier) << contenu;
            }
        }
    }
    // Removes the whole tree, pipes and subdirectories included, when the owning scope ends.
    ~ArbreTemporaire() { fs::remove_all(racine_); }
    // Copying is deleted because two copies would both remove the same directory.
    ArbreTemporaire(const ArbreTemporaire&) = delete;
    ArbreTemporaire& operator=(const ArbreTemporaire&) = delete;
    const fs::path& racine() const { return racine_; }

private:
    // Path of the created directory. Every read and the final removal go through it.
    fs::path racine_;
};

// One row of the Pourcentage suite: a name used as the test name and when printing, a tree, and
// the expected gauge percentage.
struct CasPourcentage {
    const char* nom;
    Arbre arbre;
    std::optional<int> pourcentage;  // none: no battery can be read
};

// Prints only the case name, so a failing row is identified without dumping its whole tree.
void PrintTo(const CasPourcentage& cas, std::ostream* flux)
{
    *flux << cas.nom;
}

// In unitesMelangees the 1 Ah is turned into energy with voltage_min_design (15 V), not
// voltage_now (16.8 V). The latter would give 31.8 of 46.8 Wh, which rounds to 68 rather than the
// expected 67.
class Pourcentage : public testing::TestWithParam<CasPourcentage> {};

// Each row gets its own temporary tree, removed when the test body returns.
TEST_P(Pourcentage, lu)
{
    const ArbreTemporaire arbre(GetParam().arbre);
    // Only the pourcentage member of the gauge is compared. An empty optional means no usable
    // battery was found.
    EXPECT_EQ(lireJaugeDans(arbre.racine()).pourcentage, GetParam().pourcentage);
}

// Writes NAME/type as Battery first, then each attribute under NAME, so every batterie() entry is
// typed as a battery. Only attributes such as scope Device or present 0 take it out of the count
// in the cases.
Arbre batterie(const std::string& nom, const Arbre& attributs)
{
    Arbre arbre{{nom + "/type", "Battery\n"}};
    for (const auto& [attribut, contenu] : attributs) {
        arbre.emplace_back(nom + "/" + attribut, contenu);
    }
    return arbre;
}

// Takes the left tree by value and appends the right one, keeping order, so the files of the
// second tree are written after those of the first.
Arbre operator+(Arbre a, const Arbre& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Worked sums: energieSeule 12/48 gives 25. arrondiAuPlusProche 2/3 is 66.7, rounded to 67.
// capaciteAuDessusDeCent clamps 104 to 100. capaciteNegativeAvecEnergie 40/50 gives 80.
// fantomeVide adds 0 of 0 to 40 of 50 and stays 80. maintenantDeduitDeLaCapacite takes 50 % of
// BAT0's 20 Wh as 10 Wh, giving 70 of 80 Wh, 87.5, rounded to 88. moyenneSansSommes averages 30
// and 61 to 45.5, shown as 46. unitesMelangeesSansTension has no voltage to join the units and
// falls back to the mean of 50 and 100.
INSTANTIATE_TEST_SUITE_P(
    Arbres, Pourcentage,
    testing::Values(
        // The capacity is what the desktop shows, even when the sums disagree.
        CasPourcentage{
            "capaciteSeule",
            batterie("BAT0", {{"capacity", "57\n"}, {"energy_full", "50000000\n"}, {"energy_now", "10000000\n"}}), 57},
        CasPourcentage{"energieSeule", batterie("BAT0", {{"energy_full", "48000000\n"}, {"energy_now", "12000000\n"}}),
                       25},
        CasPourcentage{"chargeSeule", batterie("BAT0", {{"charge_full", "4000000\n"}, {"charge_now", "3000000\n"}}),
                       75},
        CasPourcentage{"arrondiAuPlusProche", batterie("BAT0", {{"energy_full", "3000000"}, {"energy_now", "2000000"}}),
                       67},
        CasPourcentage{"capaciteAuDessusDeCent", batterie("BAT0", {{"capacity", "104\n"}}), 100},
        // A negative capacity is no reading: the counters decide, as without the file.
        CasPourcentage{"capaciteNegative", batterie("BAT0", {{"capacity", "-3\n"}}), std::nullopt},
        CasPourcentage{
            "capaciteNegativeAvecEnergie",
            batterie("BAT0", {{"capacity", "-5\n"}, {"energy_full", "50000000"}, {"energy_now", "40000000"}}), 80},
        CasPourcentage{
            "capaciteNaNAvecEnergie",
            batterie("BAT0", {{"capacity", "-NaN\n"}, {"energy_full", "40000000"}, {"energy_now", "30000000"}}), 75},
        CasPourcentage{"capaciteIllisible", batterie("BAT0", {{"capacity", "abc\n"}}), std::nullopt},
        CasPourcentage{"capaciteTropLongue", batterie("BAT0", {{"capacity", std::string(100, '5')}}), std::nullopt},
        CasPourcentage{"capaciteVide", batterie("BAT0", {{"capacity", ""}}), std::nullopt},
        CasPourcentage{"capaciteTubeNomme",
                       batterie("BAT0", {{"capacity", "<fifo>"}, {"charge_full", "100"}, {"charge_now", "40"}}), 40},
        CasPourcentage{"capaciteDossier", batterie("BAT0", {{"capacity", "<dossier>"}}), std::nullopt},
        CasPourcentage{"sourisIgnoree",
                       batterie("BAT0", {{"capacity", "40\n"}}) +
                           batterie("hidpp_battery_0", {{"capacity", "90\n"}, {"scope", "Device\n"}}),
                       40},
        CasPourcentage{"sourisSeule", batterie("hidpp_battery_0", {{"capacity", "90\n"}, {"scope", "Device\n"}}),
                       std::nullopt},
        CasPourcentage{"nomCMB0", batterie("CMB0", {{"capacity", "66\n"}}), 66},
        CasPourcentage{"absente", batterie("BAT0", {{"capacity", "50\n"}, {"present", "0\n"}}), std::nullopt},
        CasPourcentage{
            "secondeAbsente",
            batterie("BAT0", {{"capacity", "50\n"}, {"present", "1\n"}}) +
                batterie("BAT1",
                         {{"capacity", "0\n"}, {"present", "0\n"}, {"energy_full", "9000000"}, {"energy_now", "0"}}),
            50},
        // 24 Wh full and 72 Wh empty: 25 %, not the 50 % of the mean.
        CasPourcentage{
            "pesentSelonLeurTaille",
            batterie("BAT0", {{"capacity", "100"}, {"energy_full", "24000000"}, {"energy_now", "24000000"}}) +
                batterie("BAT1", {{"capacity", "0"}, {"energy_full", "72000000"}, {"energy_now", "0"}}),
            25},
        CasPourcentage{"fantomeVide",
                       batterie("BAT0", {{"capacity", "80"}, {"energy_full", "50000000"}, {"energy_now", "40000000"}}) +
                           batterie("BAT1", {{"capacity", "0"}, {"energy_full", "0"}, {"energy_now", "0"}}),
                       80},
        // 15 of 30 Wh plus 1 Ah of 1 Ah at 15 V: 30 of 45 Wh.
        CasPourcentage{"unitesMelangees",
                       batterie("BAT0", {{"capacity", "50"}, {"energy_full", "30000000"}, {"energy_now", "15000000"}}) +
                           batterie("BAT1", {{"capacity", "100"},
                                             {"charge_full", "1000000"},
                                             {"charge_now", "1000000"},
                                             {"voltage_min_design", "15000000"},
                                             {"voltage_now", "16800000"}}),
                       67},
        CasPourcentage{
            "unitesMelangeesSansTension",
            batterie("BAT0", {{"capacity", "50"}, {"energy_full", "30000000"}, {"energy_now", "15000000"}}) +
                batterie("BAT1", {{"capacity", "100"}, {"charge_full", "1000000"}, {"charge_now", "1000000"}}),
            75},
        CasPourcentage{"maintenantDeduitDeLaCapacite",
                       batterie("BAT0", {{"capacity", "50"}, {"energy_full", "20000000"}}) +
                           batterie("BAT1", {{"energy_full", "60000000"}, {"energy_now", "60000000"}}),
                       88},
        CasPourcentage{"moyenneSansSommes",
                       batterie("BAT0", {{"capacity", "30"}}) + batterie("BAT1", {{"capacity", "61"}}), 46},
        CasPourcentage{"secteurSansBatterie", Arbre{{"AC/type", "Mains\n"}, {"AC/online", "1\n"}}, std::nullopt},
        CasPourcentage{"rienDuTout", Arbre{}, std::nullopt}),
    [](const testing::TestParamInfo<CasPourcentage>& info) { return std::string(info.param.nom); });

TEST(Alimentation, dossierInexistant)
{
    // A root that does not exist is read as having no battery, not as an error.
    EXPECT_EQ(lireJaugeDans("/nonexistent/power_supply").pourcentage, std::nullopt);
}

TEST(Alimentation, surSecteur)
{
    // Expected flags: an online value of 1 or 2 on a non-battery supply counts as plugged in. A
    // value of 0, a non-numeric or unreadable value, a Device-scope charger, and a Battery entry
    // that says online 1 do not.
    const struct {
        const char* nom;
        Arbre arbre;
        bool surSecteur;
    } cas[] = {
        {"secteurBranche", {{"AC/type", "Mains\n"}, {"AC/online", "1\n"}}, true},
        {"secteurDebranche", {{"AC/type", "Mains\n"}, {"AC/online", "0\n"}}, false},
        {"usbBranche",
         {{"ucsi-source-psy-USBC000:001/type", "USB\n"}, {"ucsi-source-psy-USBC000:001/online", "1\n"}},
         true},
        {"chargeurDeSouris", {{"usb/type", "USB\n"}, {"usb/online", "1\n"}, {"usb/scope", "Device\n"}}, false},
        // USB-C ports that negotiate their voltage say 2; kernels name more types than Mains and USB.
        {"usbCProgrammable", {{"ucsi/type", "USB\n"}, {"ucsi/online", "2\n"}}, true},
        {"usbPd", {{"pd/type", "USB_PD\n"}, {"pd/online", "1\n"}}, true},
        {"sansFil", {{"qi/type", "Wireless\n"}, {"qi/online", "1\n"}}, true},
        {"usbDcpDebranche", {{"dcp/type", "USB_DCP\n"}, {"dcp/online", "0\n"}}, false},
        {"enLigneNonNumerique", {{"AC/type", "Mains\n"}, {"AC/online", "yes\n"}}, false},
        {"batterieEnLigne", {{"BAT0/type", "Battery\n"}, {"BAT0/online", "1\n"}}, false},
        {"enLigneIllisible", {{"AC/type", "Mains\n"}, {"AC/online", "<fifo>"}}, false},
        {"rien", {}, false},
    };
    // A plain loop rather than a parameterised suite, so each failure names its case through the
    // streamed message.
    for (const auto& c : cas) {
        // Built inside the loop so every case reads its own fresh directory.
        const ArbreTemporaire arbre(c.arbre);
        EXPECT_EQ(lireJaugeDans(arbre.racine()).surSecteur, c.surSecteur) << c.nom;
    }
}

// Each unit summed apart, as the batteries count it: a charge is never turned
// into energy with the voltage of the moment.
TEST(Releve, compteursSommes)
{
    // Shorthand for a discharging battery with energy_now and energy_full set from the two
    // strings.
    const auto energie = [](const char* nom, const char* maintenant, const char* pleine) {
        return batterie(nom, {{"energy_now", maintenant}, {"energy_full", pleine}, {"status", "Discharging"}});
    };
    using Somme = std::optional<std::pair<double, double>>;  // now, full
    // Expected sums are (now, full) pairs per unit. tensionCharge is the voltage reported beside
    // the charge sums; in unitesMelangees it comes from voltage_now, since no voltage_min_design
    // is given there.
    const struct {
        const char* nom;
        Arbre arbre;
        Somme energie;
        Somme charge;
        std::optional<double> tensionCharge;
    } cas[] = {
        {"energie", energie("BAT0", "30000000", "50000000"), {{30e6, 50e6}}, {}, {}},
        {"charge", batterie("BAT0", {{"charge_now", "3000000"}, {"charge_full", "4000000"}}), {}, {{3e6, 4e6}}, {}},
        {"deuxBatteries",
         energie("BAT0", "30000000", "50000000") + energie("BAT1", "1000000", "20000000"),
         {{31e6, 70e6}},
         {},
         {}},
        {"unitesMelangees",
         energie("BAT0", "10000000", "30000000") +
             batterie("BAT1", {{"charge_now", "1000000"}, {"charge_full", "1000000"}, {"voltage_now", "15000000"}}),
         {{10e6, 30e6}},
         {{1e6, 1e6}},
         15e6},
        {"unitesMelangeesSansTension",
         energie("BAT0", "10000000", "30000000") +
             batterie("BAT1", {{"charge_now", "1000000"}, {"charge_full", "1000000"}}),
         {{10e6, 30e6}},
         {{1e6, 1e6}},
         {}},
        {"fantomeIgnore",
         energie("BAT0", "30000000", "50000000") + batterie("BAT1", {{"capacity", "0"}}),
         {{30e6, 50e6}},
         {},
         {}},
        // A battery that holds something but gives no counter would be missing from the sums.
        {"uneSansCompteur",
         energie("BAT0", "30000000", "50000000") + batterie("BAT1", {{"energy_full", "9000000"}}),
         {},
         {},
         {}},
        {"capaciteSeule", batterie("BAT0", {{"capacity", "50"}}), {}, {}, {}},
        {"sourisIgnoree",
         energie("BAT0", "30000000", "50000000") +
             batterie("hid", {{"scope", "Device"}, {"energy_now", "1"}, {"energy_full", "2"}}),
         {{30e6, 50e6}},
         {},
         {}},
    };
    // Keeps only the now and full members of the read Compteurs, so the comparison ignores any
    // other field it carries.
    const auto somme = [](const std::optional<Compteurs>& c) {
        return c ? Somme({c->maintenant, c->pleine}) : Somme();
    };
    // deuxBatteries expects 30+1 = 31 and 50+20 = 70 Wh. fantomeIgnore expects a capacity-only
    // BAT1 at 0 % to leave the sums alone. uneSansCompteur expects a BAT1 with a full energy but
    // no energy_now to empty both sums.
    for (const auto& c : cas) {
        const ArbreTemporaire arbre(c.arbre);
        const Releve releve = lireReleveDans(arbre.racine());
        EXPECT_EQ(somme(releve.energie), c.energie) << c.nom;
        EXPECT_EQ(somme(releve.charge), c.charge) << c.nom;
        // In the mixed cases the units stay apart, 10 of 30 Wh and 1 of 1 Ah, and the voltage is
        // reported beside them rather than folded in.
        EXPECT_EQ(releve.tensionCharge, c.tensionCharge) << c.nom;
    }
}

TEST(Releve, pleineSansCompteur)
{
    // The full energy of a battery that gives its percent and no counter:
    // the percent's drain in W. A counter now, or a full charge in µAh, and
    // there is none to give.
    const struct {
        const char* nom;
        Arbre attributs;
        std::optional<double> pleine;
    } cas[] = {
        {"energieSeule", {{"energy_full", "50000000"}, {"capacity", "60"}}, 50e6},
        {"avecCompteur", {{"energy_full", "50000000"}, {"energy_now", "30000000"}, {"capacity", "60"}}, std::nullopt},
        {"chargeSeule", {{"charge_full", "4000000"}, {"capacity", "60"}}, std::nullopt},
        {"rien", {{"capacity", "60"}}, std::nullopt},
    };
    // Every case holds capacity 60, so the percent is always read. Only an energy_full with
    // neither energy_now nor charge counters is expected to fill pleineSansCompteur.
    for (const auto& c : cas) {
        const ArbreTemporaire arbre(batterie("BAT0", c.attributs));
        const Releve releve = lireReleveDans(arbre.racine());
        EXPECT_EQ(releve.pourcentage, 60) << c.nom;
        EXPECT_EQ(releve.pleineSansCompteur, c.pleine) << c.nom;
    }
}

TEST(Releve, etatSanteEtPuissance)
{
    // One discharging battery with every attribute, next to a mains supply that is offline.
    const ArbreTemporaire arbre(batterie("BAT0", {{"energy_now", "30000000"},
                                                  {"energy_full", "45000000"},
                                                  {"energy_full_design", "50000000"},
                                                  {"cycle_count", "212"},
                                                  {"voltage_now", "11400000"},
                                                  {"power_now", "-15000000"},
                                                  {"status", "Unknown"},
                                                  {"capacity", "67"}}) +
                                Arbre{{"AC/type", "Mains\n"}, {"AC/online", "0\n"}});
    const Releve releve = lireReleveDans(arbre.racine());
    EXPECT_EQ(releve.pourcentage, 67);
    EXPECT_FALSE(releve.surSecteur);
    EXPECT_FALSE(releve.seCharge);  // Unknown is no charging state
    ASSERT_TRUE(releve.energie);
    // energy_full_design becomes the origine of the energy counters.
    EXPECT_EQ(releve.energie->origine, 50e6);
    EXPECT_EQ(releve.cycles, 212);
    // The voltage is kept in the file's µV, 11.4 V as 11.4e6.
    EXPECT_EQ(releve.tension, 11.4e6);
    EXPECT_EQ(releve.puissance, 15e6);  // drivers disagree on its sign

    // Charging and Full both count as charging. Each of these trees lacks energy_full_design and
    // power_now, and a cycle_count of 0 is expected to read as no count.
    for (const char* statut : {"Charging", "Full"}) {
        const ArbreTemporaire enCharge(
            batterie("BAT0", {{"energy_now", "3"}, {"energy_full", "4"}, {"status", statut}, {"cycle_count", "0"}}));
        const Releve r = lireReleveDans(enCharge.racine());
        EXPECT_TRUE(r.seCharge) << statut;
        EXPECT_FALSE(r.cycles) << statut;
        ASSERT_TRUE(r.energie) << statut;
        EXPECT_FALSE(r.energie->origine) << statut;
        EXPECT_FALSE(r.puissance) << statut;
    }
    // |current| x voltage when there is no power_now.
    const ArbreTemporaire courant(batterie(
        "BAT0", {{"charge_now", "3"}, {"charge_full", "4"}, {"current_now", "-2000000"}, {"voltage_now", "12000000"}}));
    // -2 A by 12 V is 24 W, 24e6 µW. The sign of current_now is dropped, like that of power_now.
    EXPECT_EQ(lireReleveDans(courant.racine()).puissance, 24e6);
}

TEST(Releve, jeuDeBatteries)
{
    // Each call writes the tree, reads the identity string and removes the tree before returning.
    const auto identite = [](const Arbre& a) {
        const ArbreTemporaire arbre(a);
        return identifierBatteriesDans(arbre.racine());
    };
    const Arbre deux = batterie("BAT0", {{"capacity", "50"}, {"serial_number", "A1"}}) +
                       batterie("BAT1", {{"capacity", "40"}, {"serial_number", "B2"}});
    // The expected identity depends on which batteries and serials are present, not on their
    // capacity.
    const std::string reference = identite(deux);
    // Capacities recalibrate during a test: not a change of batteries.
    EXPECT_EQ(identite(batterie("BAT0", {{"capacity", "49"}, {"serial_number", "A1"}}) +
                       batterie("BAT1", {{"capacity", "41"}, {"serial_number", "B2"}})),
              reference);
    // One battery fewer, an extra battery without a serial, or a changed serial each give a
    // different identity.
    EXPECT_NE(identite(batterie("BAT0", {{"capacity", "50"}, {"serial_number", "A1"}})), reference);
    EXPECT_NE(identite(deux + batterie("BAT2", {{"capacity", "10"}})), reference);
    EXPECT_NE(identite(batterie("BAT0", {{"capacity", "50"}, {"serial_number", "A1"}}) +
                       batterie("BAT1", {{"capacity", "40"}, {"serial_number", "C3"}})),
              reference);
    // No battery gives the empty string.
    EXPECT_EQ(identite({}), "");
    // Each reading tells which batteries it read, as the same rule words it.
    const ArbreTemporaire arbre(deux);
    // lireReleveDans carries the same identity string in its batteries member.
    EXPECT_EQ(lireReleveDans(arbre.racine()).batteries, reference);
}

// Builds a FicheBatterie from the fields every case sets. The other fields keep their defaults
// unless a case assigns them afterwards.
FicheBatterie fiche(const char* nom, EtatCharge statut, std::optional<int> pourcentage, bool enCharge,
                    std::optional<long long> maintenant, std::optional<long long> pleine,
                    std::optional<long long> origine)
{
    FicheBatterie f;
    f.nom = nom;
    f.statut = statut;
    f.pourcentage = pourcentage;
    f.enCharge = enCharge;
    f.maintenant = maintenant;
    f.pleine = pleine;
    f.origine = origine;
    return f;
}

TEST(Etat, fiches)
{
    // Expected record for batterieComplete: Discharging maps to decharge, the counters stay in
    // µWh, and power_now's -15 W is kept as 15e6 µW.
    FicheBatterie complete = fiche("BAT0", EtatCharge::decharge, 67, false, 30'000'000, 45'000'000, 50'000'000);
    complete.fabricant = "SMP";
    complete.modele = "5B10W13930";
    complete.serie = "1234";
    complete.technologie = "Li-poly";
    complete.cycles = 212;
    complete.tension = 11'400'000;
    complete.puissance = 15'000'000;
    const Arbre batterieComplete = batterie("BAT0", {{"manufacturer", "SMP\n"},
                                                     {"model_name", "5B10W13930\n"},
                                                     {"serial_number", "1234\n"},
                                                     {"technology", "Li-poly\n"},
                                                     {"status", "Discharging\n"},
                                                     {"capacity", "67\n"},
                                                     {"energy_now", "30000000\n"},
                                                     {"energy_full", "45000000\n"},
                                                     {"energy_full_design", "50000000\n"},
                                                     {"cycle_count", "212\n"},
                                                     {"voltage_now", "11400000\n"},
                                                     {"power_now", "-15000000\n"}});
    const Arbre secteur{{"AC/type", "Mains\n"}, {"AC/online", "0\n"}};
    // In charge, its percent from its counters, its power from current and voltage.
    FicheBatterie enCharge = fiche("BAT1", EtatCharge::inconnu, 65, true, 2'600'000, 4'000'000, 4'400'000);
    // 2.6 of 4 Ah gives 65 %. With no power_now, 1 A by 15 V gives the 15 W power, and
    // charge_full_design becomes the origine.
    enCharge.tension = 15'000'000;
    enCharge.puissance = 15'000'000;
    const Arbre batterieEnCharge = batterie("BAT1", {{"status", "Unknown"},
                                                     {"technology", "Unknown"},
                                                     {"charge_now", "2600000"},
                                                     {"charge_full", "4000000"},
                                                     {"charge_full_design", "4400000"},
                                                     {"voltage_now", "15000000"},
                                                     {"current_now", "-1000000"}});
    // The raw bytes of the text attributes are expected back unchanged in the record. The JSON
    // below must still parse.
    FicheBatterie bizarre = fiche("BAT0", EtatCharge::inconnu, 50, false, {}, {}, {});
    bizarre.fabricant = "\xff\xfe";
    bizarre.modele = "Mod\xe8le\x1b[31m";
    bizarre.serie = "\xc3\x28";  // an invalid two-byte sequence
    // In deuxUnites the energy counters, 1 of 2, are used over the charge ones, giving 50 % and
    // Not charging as enAttente. In energiePleineNulle an energy_full of 0 sends the reading to
    // charge, 3 of 4 = 75 %, and Charging sets enCharge.
    const struct {
        const char* nom;
        Arbre arbre;
        std::vector<FicheBatterie> batteries;
        // Every case expects a value, false when no supply says online, even for an empty tree.
        std::optional<bool> surSecteur;
    } cas[] = {
        {"uneBatterie", batterieComplete + secteur, {complete}, false},
        {"unitesMelangees", batterieComplete + batterieEnCharge, {complete, enCharge}, false},
        {"sourisIgnoree",
         batterieComplete + batterie("hidpp_battery_0", {{"capacity", "90"}, {"scope", "Device"}}) +
             Arbre{{"AC/type", "Mains\n"}, {"AC/online", "1\n"}},
         {complete},
         true},
        {"absenteIgnoree",
         batterieComplete + batterie("BAT1", {{"present", "0"}, {"capacity", "10"}}),
         {complete},
         false},
        {"rien", {}, {}, false},
        {"octetsBizarres",
         batterie("BAT0", {{"capacity", "50"},
                           {"manufacturer", "\xff\xfe"},
                           {"model_name", "Mod\xe8le\x1b[31m"},
                           {"serial_number", "\xc3\x28"}}),
         {bizarre},
         false},
        // Full without a counter now: what there is, in its unit.
        {"pleineSeule",
         batterie("BAT0", {{"energy_full", "40000000"}, {"status", "Full"}}),
         {fiche("BAT0", EtatCharge::pleine, std::nullopt, false, {}, 40'000'000, {})},
         false},
        // Both units: the one its counters are read in.
        {"deuxUnites",
         batterie("BAT0", {{"energy_now", "1"},
                           {"energy_full", "2"},
                           {"charge_now", "3"},
                           {"charge_full", "4"},
                           {"status", "Not charging"}}),
         {fiche("BAT0", EtatCharge::enAttente, 50, false, 1, 2, {})},
         false},
        {"energiePleineNulle",
         batterie("BAT0", {{"energy_full", "0"}, {"charge_now", "3"}, {"charge_full", "4"}, {"status", "Charging"}}),
         {fiche("BAT0", EtatCharge::charge, 75, true, 3, 4, {})},
         false},
    };
    // Each tree is read once and checked three ways: the records, the JSON and the text.
    for (const auto& c : cas) {
        const ArbreTemporaire arbre(c.arbre);
        const EtatAlimentation etat = lireEtatAlimentationDans(arbre.racine());
        // Compared whole, so the ignored mouse battery and the absent BAT1 must leave no record at
        // all.
        EXPECT_EQ(etat.batteries, c.batteries) << c.nom;
        EXPECT_EQ(etat.surSecteur, c.surSecteur) << c.nom;
        // Whatever the bytes, the JSON parses, every battery with every field.
        const auto objet = nlohmann::json::parse(etatJson(etat));
        ASSERT_EQ(objet.at("batteries").size(), c.batteries.size()) << c.nom;
        for (const auto& b : objet.at("batteries")) {
            // Each battery object is expected to carry all 17 keys whatever it holds. Missing
            // values stay as keys, as the null checks in valeursHorsLimites rely on.
            EXPECT_EQ(b.size(), 17U) << c.nom;
        }
        // The text is expected to be empty exactly when there is no battery.
        EXPECT_EQ(formaterEtat(etat).empty(), c.batteries.empty()) << c.nom;
    }
}

// What no battery holds or draws is a driver's fault or a wrapped number:
// left out, never shown wrapped, as text or as JSON.
TEST(Etat, valeursHorsLimites)
{
    // Shared by every case. Health is 45 of 50 Wh = 90 % unless a case replaces the full or design
    // value.
    const Arbre base{{"status", "Discharging"},
                     {"energy_now", "30000000"},
                     {"energy_full", "45000000"},
                     {"energy_full_design", "50000000"},
                     {"voltage_now", "12000000"}};
    // 10000000001 µW is just over 10 kW and dropped. -4000 A by 4 V is 16 kW and dropped. A
    // voltage at the int64 limit drops both voltage and power. A full of 5000 Wh or the int64
    // limit over a design of 1, or a negative design, leaves no health.
    const struct {
        const char* nom;
        Arbre attributs;  // in place of the base's
        std::optional<long long> puissance;
        std::optional<double> sante;
        std::optional<long long> tension;
    } cas[] = {
        {"normale", {{"power_now", "-15000000"}}, 15'000'000, 90.0, 12'000'000},
        {"puissanceMax", {{"power_now", "9223372036854775807"}}, {}, 90.0, 12'000'000},
        {"puissanceMin", {{"power_now", "-9223372036854775808"}}, {}, 90.0, 12'000'000},
        {"puissanceDixKilowatts", {{"power_now", "10000000001"}}, {}, 90.0, 12'000'000},
        {"courantMax", {{"current_now", "9223372036854775807"}}, {}, 90.0, 12'000'000},
        {"courantMin", {{"current_now", "-9223372036854775808"}}, {}, 90.0, 12'000'000},
        {"courantFoisTension", {{"current_now", "-4000000000"}, {"voltage_now", "4000000"}}, {}, 90.0, 4'000'000},
        {"tensionMax",
         {{"current_now", "-1000000"}, {"voltage_now", "9223372036854775807"}},
         std::nullopt,
         90.0,
         std::nullopt},
        {"pleineEnorme", {{"energy_full", "9223372036854775807"}, {"energy_full_design", "1"}}, {}, {}, 12'000'000},
        {"santeEnorme", {{"energy_full", "5000000000"}, {"energy_full_design", "1"}}, {}, {}, 12'000'000},
        {"origineNegative", {{"energy_full_design", "-9223372036854775808"}}, {}, {}, 12'000'000},
    };
    for (const auto& c : cas) {
        // base + c.attributs writes the case's values after the base's, so a repeated name such as
        // voltage_now is overwritten.
        const ArbreTemporaire arbre(batterie("BAT0", base + c.attributs));
        const EtatAlimentation etat = lireEtatAlimentationDans(arbre.racine());
        ASSERT_EQ(etat.batteries.size(), 1U) << c.nom;
        const FicheBatterie& f = etat.batteries[0];
        EXPECT_EQ(f.puissance, c.puissance) << c.nom;
        EXPECT_EQ(sante(f), c.sante) << c.nom;
        EXPECT_EQ(f.tension, c.tension) << c.nom;
        // lireReleveDans is expected to apply the same limits to its double power, giving the same
        // value or none.
        EXPECT_EQ(lireReleveDans(arbre.racine()).puissance,
                  c.puissance ? std::optional<double>(static_cast<double>(*c.puissance)) : std::nullopt)
            << c.nom;
        const std::string texte = formaterEtat(etat);
        // -92233 begins the printed int64 minimum, so its absence shows no wrapped value reached
        // the text.
        EXPECT_EQ(texte.find("-92233"), std::string::npos) << c.nom << texte;
        // The Puissance and Sante labels are expected only when their value exists.
        EXPECT_EQ(texte.find("Puissance") != std::string::npos, c.puissance.has_value()) << c.nom << texte;
        EXPECT_EQ(texte.find("Sante") != std::string::npos, c.sante.has_value()) << c.nom << texte;
        const auto objet = nlohmann::json::parse(etatJson(etat)).at("batteries").at(0);
        // at() throws on a missing key, so these checks also require the keys to be present,
        // holding null when the value is left out.
        EXPECT_EQ(objet.at("puissance_uw").is_null(), !c.puissance) << c.nom;
        EXPECT_EQ(objet.at("sante_pct").is_null(), !c.sante) << c.nom;
    }
}

}  // namespace
