#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mesure/colonnes.h"
#include "mesure/journal.h"

namespace {

TEST(Journal, lignes)
{
    EXPECT_EQ(
        enteteJournal(),
        "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,tension_charge_uv,granularite_uwh,"
        "veille_s\n");
    Releve r;
    r.instant = 1.0004;
    r.pourcentage = 59;
    r.energie = Compteurs{29990000, 50000000, std::nullopt};
    r.tension = 11400000;
    r.puissance = 15000000;
    EXPECT_EQ(ligneJournal(r), "1.000,59,29990000,,11400000,15000000,0,,,\n");
    r.energie.reset();
    r.charge = Compteurs{2400000, 4000000, std::nullopt};
    r.tension.reset();
    r.puissance.reset();
    r.surSecteur = true;
    r.tensionCharge = 11100400.4;
    r.granularite = 20000;
    EXPECT_EQ(ligneJournal(r), "1.000,59,,2400000,,,1,11100400,20000,\n");
    // Batteries of both units: each raw counter in its own column.
    r.energie = Compteurs{10000000, 30000000, std::nullopt};
    EXPECT_EQ(ligneJournal(r), "1.000,59,10000000,2400000,,,1,11100400,20000,\n");
    // After the machine slept: its seconds, written as t_s is.
    r.instant = 433.0;
    r.veille = 432.0004;
    EXPECT_EQ(ligneJournal(r), "433.000,59,10000000,2400000,,,1,11100400,20000,432.000\n");
    Releve vide;
    EXPECT_EQ(ligneJournal(vide), "0.000,,,,,,0,,,\n");
}

TEST(Journal, commeLeJournalGardeCeQueLaLigneDit)
{
    // The sampler keeps its readings as their lines say them, so that the
    // log read back gives the very numbers measured live.
    Releve r;
    r.instant = 12.3456789;
    r.charge = Compteurs{2400000.6, 4000000.2, std::nullopt};
    r.tensionCharge = 11100400.5;
    r.veille = 7.0006;
    const Releve arrondi = commeLeJournal(r);
    EXPECT_DOUBLE_EQ(arrondi.instant, 12.346);
    EXPECT_DOUBLE_EQ(*arrondi.veille, 7.001);
    EXPECT_DOUBLE_EQ(arrondi.charge->maintenant, 2400001.0);
    EXPECT_DOUBLE_EQ(*arrondi.tensionCharge, 11100401.0);
    EXPECT_EQ(ligneJournal(arrondi), ligneJournal(r));
}

TEST(Journal, colonnesDUneDecharge)
{
    // A rundown's log: the same columns first, then the full capacity in the
    // counters' unit, the threshold and the planned duration.
    const ColonnesDecharge jusqua5{5, std::nullopt};
    EXPECT_EQ(enteteJournal(jusqua5),
              "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh,pleine_uah,jusqua_pct,"
              "duree_s,arret,tension_charge_uv,granularite_uwh,veille_s\n");
    Releve r;
    r.instant = 2.0;
    r.pourcentage = 7;
    r.charge = Compteurs{300000, 4000000, std::nullopt};
    EXPECT_EQ(ligneJournal(r, jusqua5), "2.000,7,,300000,,,0,,4000000,5,,,,,\n");
    r.energie = r.charge;
    r.charge.reset();
    EXPECT_EQ(ligneJournal(r, ColonnesDecharge{0, 3600}), "2.000,7,300000,,,,0,4000000,,0,3600,,,,\n");
    Releve vide;
    EXPECT_EQ(ligneJournal(vide, jusqua5), "0.000,,,,,,0,,,5,,,,,\n");
    // The reading at which the program ended the rundown says why.
    EXPECT_EQ(ligneJournal(vide, jusqua5, "changees"), "0.000,,,,,,0,,,5,,changees,,,\n");
}

TEST(Journal, chaqueColonneSeRelitCommeEcrite)
{
    // The writer and the reader share one table: a rundown's reading written
    // with every column filled reads back to the same numbers.
    Releve r;
    r.instant = 3.5;
    r.pourcentage = 42;
    r.energie = Compteurs{10000000, 30000000, std::nullopt};
    r.charge = Compteurs{2400000, 4000000, std::nullopt};
    r.tension = 11400000;
    r.puissance = -15000000;
    r.tensionCharge = 11100400;
    r.granularite = 20000;
    const ColonnesDecharge decharge{5, 3600};
    const LectureJournal lu =
        lireJournal(enteteJournal(decharge) + ligneJournal(r, decharge, "seuil") + ligneJournal(r, decharge));
    ASSERT_EQ(lu.defaut, DefautJournal::aucun);
    ASSERT_EQ(lu.journal.releves.size(), 2U);
    const JournalLu& j = lu.journal;
    const ReleveJournal& relu = j.releves.front();
    EXPECT_EQ(relu.instant, 3.5);
    EXPECT_EQ(pourcentageDe(relu), 42);
    EXPECT_EQ(energieDe(j, relu)->maintenant, 10000000);
    EXPECT_EQ(energieDe(j, relu)->pleine, 30000000);
    EXPECT_EQ(chargeDe(j, relu)->maintenant, 2400000);
    EXPECT_EQ(chargeDe(j, relu)->pleine, 4000000);
    EXPECT_EQ(tensionChargeDe(relu), 11100400);
    EXPECT_EQ(granulariteDe(j, relu), 20000);
    EXPECT_EQ(relu.finNotee, FinDecharge::seuil);
    EXPECT_FALSE(j.releves.back().finNotee);
    EXPECT_EQ(j.jusqua, 5);
    EXPECT_EQ(j.duree, 3600);
    // Cell by cell through the table, those the analysis does not keep too.
    std::string ligne = ligneJournal(r, decharge, "seuil");
    ligne.pop_back();
    CellulesLues lues;
    std::size_t colonne = 0;
    for (std::size_t debut = 0; colonne < colonnesDuJournal.size(); ++colonne) {
        const std::size_t virgule = std::min(ligne.find(',', debut), ligne.size());
        ASSERT_TRUE(colonnesDuJournal[colonne].lire(std::string_view(ligne).substr(debut, virgule - debut), lues));
        debut = virgule + 1;
    }
    EXPECT_EQ(lues.instant, 3.5);
    EXPECT_EQ(lues.pourcentage, 42);
    EXPECT_EQ(lues.energie, 10000000);
    EXPECT_EQ(lues.charge, 2400000);
    EXPECT_EQ(lues.tension, 11400000);
    EXPECT_EQ(lues.puissance, -15000000);
    EXPECT_EQ(lues.secteur, 0);
    EXPECT_EQ(lues.pleineEnergie, 30000000);
    EXPECT_EQ(lues.pleineCharge, 4000000);
    EXPECT_EQ(lues.jusqua, 5);
    EXPECT_EQ(lues.duree, 3600);
    EXPECT_EQ(lues.arret, "seuil");
    EXPECT_EQ(lues.tensionCharge, 11100400);
    EXPECT_EQ(lues.granularite, 20000);
    // Without a rundown's columns, the columns after them are found all the same.
    const LectureJournal court = lireJournal(enteteJournal() + ligneJournal(r));
    ASSERT_EQ(court.journal.releves.size(), 1U);
    EXPECT_EQ(tensionChargeDe(court.journal.releves.front()), 11100400);
    EXPECT_EQ(granulariteDe(court.journal, court.journal.releves.front()), 20000);
    EXPECT_FALSE(court.journal.jusqua);
}

// A directory of the test's own, removed at the end.
class Dossier {
public:
    Dossier()
    {
        std::string modele = (std::filesystem::temp_directory_path() / "journal-XXXXXX").string();
        chemin_ = ::mkdtemp(modele.data()) != nullptr ? modele : std::string();
    }
    ~Dossier() { std::filesystem::remove_all(chemin_); }
    Dossier(const Dossier&) = delete;
    Dossier& operator=(const Dossier&) = delete;
    std::string operator/(const std::string& nom) const { return chemin_ + "/" + nom; }

private:
    std::string chemin_;
};

std::string contenu(const std::string& chemin)
{
    std::ifstream fichier(chemin);
    std::ostringstream texte;
    texte << fichier.rdbuf();
    return texte.str();
}

TEST(Journal, fichier)
{
    // The file replaced by the header, then one whole line per reading.
    const Dossier dossier;
    const std::string chemin = dossier / "journal.csv";
    std::ofstream(chemin) << "un ancien contenu, plus long que ce qui le remplace\n";
    Journal journal;
    ASSERT_EQ(ouvrirJournal(journal, chemin), 0);
    Releve r;
    r.pourcentage = 60;
    ecrireJournal(journal, r);
    EXPECT_EQ(contenu(chemin), enteteJournal() + ligneJournal(r));  // on the disk, not in a buffer
    EXPECT_EQ(fermerJournal(journal), 0);
}

TEST(Journal, creationImpossible)
{
    // Each is the log's failure as it is created, header included, and
    // nothing is left open.
    const Dossier dossier;
    ASSERT_EQ(::mkfifo((dossier / "tube").c_str(), 0600), 0);
    const struct {
        std::string chemin;
        int erreur;
    } cas[] = {
        {"/dev/full", ENOSPC},      // the header does not fit
        {dossier / "tube", ENXIO},  // a pipe no one reads
        {dossier / "absent/x.csv", ENOENT},
    };
    for (const auto& c : cas) {
        Journal journal;
        EXPECT_EQ(ouvrirJournal(journal, c.chemin), c.erreur) << c.chemin;
        EXPECT_FALSE(journal.ouvert) << c.chemin;
    }
}

}  // namespace
