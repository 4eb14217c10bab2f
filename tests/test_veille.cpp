// What happens between two readings: a machine that slept, a gauge that
// recalibrated, a counter that held; and the accounting that closes on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mesure/analyse.h"
#include "mesure/journal.h"
#include "rapport/analyse.h"
#include "rapport/precis.h"
#include "rapport/textes.h"
#include "support/jauge_simulee.h"

namespace {

constexpr double watt = 1e6 / 3600;  // µWh per second

// A log of the gauge read once a second, but while the machine sleeps; with
// the sleep column when avecColonne, as a tool that notes the sleep writes it.
// The log as the program writes it, the sleep noted on the reading after
// it; or as older versions and other tools write it, without the column.
std::string journalDe(const JaugeSimulee& jauge, int secondes, bool avecColonne)
{
    const auto sansDerniereColonne = [avecColonne](std::string ligne) {
        return avecColonne ? ligne : ligne.erase(ligne.rfind(','), ligne.size() - 1 - ligne.rfind(','));
    };
    std::string texte = sansDerniereColonne(enteteJournal());
    double precedent = 0.0;
    for (int t = 0; t <= secondes; ++t) {
        if (endormieA(jauge, t)) {
            continue;
        }
        Releve releve = commeLeJournal(releveA(jauge, t));
        if (t - precedent > 1.5) {
            releve.veille = t - precedent - 1.0;
        }
        texte += sansDerniereColonne(ligneJournal(releve));
        precedent = t;
    }
    return texte;
}

AnalyseJournal analyser(const std::string& texte)
{
    const LectureJournal lecture = lireJournal(texte);
    EXPECT_EQ(lecture.defaut, DefautJournal::aucun);
    return analyserJournal(lecture.journal);
}

// A laptop at 25 W that slept 12 min 19 s at about 1.1 W, 28 min in: 69 min of log.
JaugeSimulee portableEndormi()
{
    JaugeSimulee jauge;
    jauge.pleine = 60e6;
    jauge.depart = 55e6;
    jauge.parSeconde = 25 * watt;
    jauge.periode = 8.0;
    jauge.defaut = Defaut::veille;
    jauge.bascule = 28 * 60;
    jauge.dureeVeille = 739;
    jauge.facteurVeille = 1.1 / 25;
    return jauge;
}

// The counter's fall over what was measured, in Wh: the phases', the
// holes' and each recalibration's, as the analysis counts them.
struct Comptes {
    double chute = 0.0;
    double somme = 0.0;
};

Comptes compter(const JournalLu& journal, const AnalyseJournal& a)
{
    const ResultatPrecis& r = *a.mesure.resultat;
    Comptes c;
    // From the first change point to the last: the window the lines cover.
    double premier = NAN;
    double dernier = NAN;
    for (const ReleveJournal& x : journal.releves) {
        if (std::isnan(x.energie)) {
            continue;
        }
        if (x.instant <= r.droite.debut || std::isnan(premier)) {
            premier = x.energie;
        }
        if (x.instant <= r.droite.fin) {
            dernier = x.energie;
        }
    }
    c.chute = (premier - dernier) / 1e6;
    for (const Phase& p : r.phases) {
        c.somme += p.consomme;
    }
    for (const Veille& v : r.veilles) {
        c.somme += v.consomme;
    }
    for (const Recalibrage& s : r.recalibrages) {
        c.somme -= s.valeur;
    }
    return c;
}

}  // namespace

TEST(Veille, unPortableQuiADormi)
{
    const JaugeSimulee jauge = portableEndormi();
    for (const bool avecColonne : {false, true}) {
        const std::string texte = journalDe(jauge, 69 * 60, avecColonne);
        const AnalyseJournal a = analyser(texte);
        ASSERT_TRUE(a.mesure.resultat) << avecColonne << ": " << raisonRefus(a.mesure);
        const ResultatPrecis& r = *a.mesure.resultat;
        ASSERT_EQ(r.veilles.size(), 1U) << avecColonne;
        const Veille& v = r.veilles.front();
        EXPECT_EQ(v.debut, jauge.bascule) << avecColonne;
        EXPECT_EQ(v.fin, jauge.bascule + jauge.dureeVeille) << avecColonne;
        // The true drain asleep lies in the hole's interval.
        const double vraie = (niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin)) / 1e6;
        EXPECT_LE(v.consommeMin, vraie) << avecColonne;
        EXPECT_GE(v.consommeMax, vraie) << avecColonne;
        EXPECT_LE(v.puissanceMin, 1.2) << avecColonne;
        EXPECT_GE(v.puissanceMax, 1.1) << avecColonne;
        // No phase runs across it, and the mean is the drain awake.
        for (const Phase& p : r.phases) {
            EXPECT_TRUE(p.fin <= v.debut || p.debut >= v.fin) << avecColonne << " " << p.debut << " " << p.fin;
        }
        EXPECT_LE(r.puissanceMin, 25.0) << avecColonne;
        EXPECT_GE(r.puissanceMax, 25.0) << avecColonne;
        EXPECT_LT(r.incertitude, 2.0) << avecColonne;

        const std::string rapport = formaterAnalyse(a);
        EXPECT_NE(rapport.find("Veille : de 0 h 28 min a 0 h 40 min (12 min 19 s), 0,2"), std::string::npos) << rapport;
        EXPECT_NE(rapport.find("Puissance moyenne : hors veille"), std::string::npos) << rapport;
        // The line awake goes on from where the readings resume: every
        // reading, after the hole too, lies within a couple of the gauge's
        // steps of it, and the gap is told.
        ASSERT_TRUE(a.ecartMax) << avecColonne << rapport;
        EXPECT_LT(*a.ecartMax, 0.2) << avecColonne;
        EXPECT_NEAR(surLaDroite(r.droite, v.fin), niveauVrai(jauge, v.fin), 0.002 * jauge.pleine) << avecColonne;
        EXPECT_EQ(rapport.find("Ecart a la droite : inconnu"), std::string::npos) << rapport;
        const std::string json = analyseJson(a, Statut::reussi);
        for (const char* cle :
             {"\"veilles\":[{", "\"debut_s\":1680", "\"duree_s\":739", "\"energie_wh\":", "\"puissance_w\":",
              "\"puissance_min_w\":", "\"puissance_max_w\":", "\"pourcentage_par_heure\":"}) {
            EXPECT_NE(json.find(cle), std::string::npos) << cle << "\n" << json;
        }
    }
}

TEST(Veille, uneNuitNEstPasUnRefus)
{
    // An evening at 20 W, thirteen hours asleep at 0.3 W, ten minutes in the morning.
    JaugeSimulee jauge;
    jauge.pleine = 60e6;
    jauge.depart = 58e6;
    jauge.parSeconde = 20 * watt;
    jauge.periode = 8.0;
    jauge.defaut = Defaut::veille;
    jauge.bascule = 2 * 3600;
    jauge.dureeVeille = 13 * 3600;
    jauge.facteurVeille = 0.3 / 20;
    const double fin = jauge.bascule + jauge.dureeVeille + 600;
    const JournalLu journal = lireJournal(journalDe(jauge, static_cast<int>(fin), false)).journal;
    const AnalyseJournal a = analyserJournal(journal);
    ASSERT_TRUE(a.mesure.resultat) << raisonRefus(a.mesure);
    const ResultatPrecis& r = *a.mesure.resultat;
    EXPECT_LE(r.puissanceMin, 20.0);
    EXPECT_GE(r.puissanceMax, 20.0);
    ASSERT_EQ(r.veilles.size(), 1U);
    const Veille& v = r.veilles.front();
    const double vraie = (niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin)) / 1e6;
    EXPECT_LE(v.consommeMin, vraie);
    EXPECT_GE(v.consommeMax, vraie);
    const Comptes c = compter(journal, a);
    EXPECT_NEAR(c.somme, c.chute, 0.05) << formaterAnalyse(a);
}

// The counter's fall is the phases' energy, the holes' and the
// recalibrations', within a step (and the noise of a noisy voltage), and an update's worth
// where two phases meet.
TEST(Veille, lesComptesSeFerment)
{
    const Defaut defauts[] = {Defaut::aucun,
                              Defaut::pourcentage,
                              Defaut::tensionBruitee,
                              Defaut::recalibrage,
                              Defaut::irreguliere,
                              Defaut::lectureRatee,
                              Defaut::deuxBatteries,
                              Defaut::recalibrageBas,
                              Defaut::changeDeRegime,
                              Defaut::rafale,
                              Defaut::controleur,
                              Defaut::alternance,
                              Defaut::publicationTardive,
                              Defaut::veille,
                              Defaut::jaugeFigee};
    for (const Defaut defaut : defauts) {
        JaugeSimulee jauge;
        jauge.parSeconde = 15 * watt;
        jauge.defaut = defaut;
        jauge.periode = defaut == Defaut::pourcentage ? 1.0 : 8.0;
        jauge.bascule = 900;
        jauge.dureeVeille = 600;
        jauge.figee = 120;
        const JournalLu journal = lireJournal(journalDe(jauge, 3600, false)).journal;
        const AnalyseJournal a = analyserJournal(journal);
        ASSERT_TRUE(a.mesure.resultat) << static_cast<int>(defaut) << ": " << raisonRefus(a.mesure);
        const ResultatPrecis& r = *a.mesure.resultat;
        EXPECT_EQ(r.veilles.size(), defaut == Defaut::veille ? 1U : 0U) << static_cast<int>(defaut);
        const Comptes c = compter(journal, a);
        const double pas = (defaut == Defaut::pourcentage ? jauge.pleine / 100 : jauge.pas) / 1e6;
        const double miseAJour = jauge.parSeconde * jauge.periode / 1e6;
        // A counter that moves with a noisy voltage is known to its noise;
        // neighbouring phases' lines meet within an update's worth.
        const double bruit = defaut == Defaut::tensionBruitee ? 2 * 15e3 / jauge.tension * jauge.depart / 1e6 : 0.0;
        const double tolerance = pas + bruit + miseAJour * static_cast<double>(r.phases.size() - 1);
        EXPECT_NEAR(c.somme, c.chute, tolerance) << static_cast<int>(defaut) << "\n" << formaterAnalyse(a);
    }
}

TEST(Veille, recalibrageEtJaugeFigeeDits)
{
    JaugeSimulee jauge;
    jauge.parSeconde = 15 * watt;
    jauge.defaut = Defaut::recalibrageBas;
    AnalyseJournal a = analyser(journalDe(jauge, 600, false));
    std::string rapport = formaterAnalyse(a);
    EXPECT_NE(rapport.find("Recalibrage de la jauge a 0 h 01 min : -250 mWh, hors de la moyenne\n"), std::string::npos)
        << rapport;
    EXPECT_NE(analyseJson(a, Statut::reussi).find("\"recalibrages\":[{\"delta_mwh\":-2"), std::string::npos)
        << analyseJson(a, Statut::reussi);

    jauge.defaut = Defaut::jaugeFigee;
    jauge.depart = jauge.pleine;
    jauge.periode = 8.0;
    a = analyser(journalDe(jauge, 1200, false));
    rapport = formaterAnalyse(a);
    EXPECT_NE(rapport.find("La jauge est restee a 100 % pendant 2 min 4"), std::string::npos) << rapport;
    EXPECT_NE(rapport.find(" : mesure a partir de son premier changement.\n"), std::string::npos) << rapport;
    EXPECT_NE(analyseJson(a, Statut::reussi).find("\"jauge_figee_debut_s\":"), std::string::npos);
    EXPECT_EQ(rapport.find("Veille"), std::string::npos) << rapport;

    // A counter that stops moving for the last two minutes: said at the end.
    jauge.defaut = Defaut::aucun;
    std::string texte = enteteJournal();
    for (int t = 0; t <= 720; ++t) {
        Releve r = releveA(jauge, std::min(t, 600));
        r.instant = t;
        texte += ligneJournal(commeLeJournal(r));
    }
    a = analyser(texte);
    rapport = formaterAnalyse(a);
    EXPECT_NE(rapport.find("La jauge est restee a "), std::string::npos) << rapport;
    EXPECT_NE(rapport.find(" : mesure jusqu'a son dernier changement.\n"), std::string::npos) << rapport;
    EXPECT_NE(analyseJson(a, Statut::reussi).find("\"jauge_figee_fin_s\":"), std::string::npos);
}

// A charge counter that fell 363 mAh at once, 2 h 04 min into a drain that
// changed twice: said, with its size, and left out of the mean.
TEST(Veille, unSautEntreDeuxPhases)
{
    JaugeSimulee jauge;
    jauge.unite = Unite::charge;
    jauge.pleine = 5e6;
    jauge.depart = 4.8e6;
    jauge.pas = 1e3;
    jauge.periode = 8.0;
    jauge.parSeconde = 0.9e6 / 3600;  // 0.9 A
    jauge.regimes = {{3600, 0.6}, {7000, 0.8}};
    std::string texte = enteteJournal();
    for (int t = 0; t <= 3 * 3600; t += 1) {
        Releve r = releveA(jauge, t);
        if (t >= 7440 && r.charge) {
            r.charge->maintenant -= 363e3;
        }
        texte += ligneJournal(commeLeJournal(r));
    }
    const AnalyseJournal a = analyser(texte);
    ASSERT_TRUE(a.mesure.resultat) << raisonRefus(a.mesure);
    const std::string rapport = formaterAnalyse(a);
    EXPECT_NE(rapport.find("Recalibrage de la jauge a 2 h 04 min : -36"), std::string::npos) << rapport;
    const double vraie = parSecondeVraie(jauge, 0, 3 * 3600) * 3600 / 1e6 * jauge.tension / 1e6;
    EXPECT_LE(a.mesure.resultat->puissanceMin, vraie) << rapport;
    EXPECT_GE(a.mesure.resultat->puissanceMax, vraie) << rapport;
    EXPECT_NE(analyseJson(a, Statut::reussi).find("\"delta_mah\":-36"), std::string::npos);
}

// A battery that gives its percent alone, on the laptop that slept: the
// drain awake is measured without the night, and the night's own drain in
// percent an hour holds the truth, over models whose gauge differs.
TEST(Veille, unPourcentageQuiADormi)
{
    for (const Defaut defaut : {Defaut::aucun, Defaut::irreguliere, Defaut::publicationTardive}) {
        JaugeSimulee jauge = portableEndormi();
        jauge.sansCompteurs = true;
        const double debut = jauge.bascule;
        const double fin = debut + 8 * 3600.0;
        jauge.regimes = {{debut, jauge.facteurVeille}, {fin, 1.0}};
        jauge.defaut = defaut;
        std::vector<Releve> releves;
        for (int t = 0; t <= static_cast<int>(fin) + 3600; ++t) {
            if (t <= debut || t >= fin) {
                releves.push_back(releveA(jauge, t));
            }
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        ASSERT_TRUE(mesure.pourcentage) << static_cast<int>(defaut) << " " << raisonRefus(mesure);
        const ResultatPourcentage& p = *mesure.pourcentage;
        const double eveille = 100.0 * 25 * watt * 3600 / jauge.pleine;
        EXPECT_LE(p.parHeureMin, eveille) << static_cast<int>(defaut);
        EXPECT_GE(p.parHeureMax, eveille) << static_cast<int>(defaut);
        ASSERT_EQ(p.veilles.size(), 1U) << static_cast<int>(defaut);
        const Veille& v = p.veilles.front();
        const double vraie =
            100.0 * (niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin)) / jauge.pleine * 3600 / (v.fin - v.debut);
        EXPECT_LE(v.pourcentParHeureMin, vraie) << static_cast<int>(defaut);
        EXPECT_GE(v.pourcentParHeureMax, vraie) << static_cast<int>(defaut);
        // Without a full capacity, nothing in W.
        EXPECT_EQ(v.puissanceMax, 0.0);
    }
}

// The drain awake around a hole, with the hole squeezed out: each joint
// is taken where the lines on either side meet the hole, not where the
// stepped, late, noisy readings there stand; a recalibration is left out of
// the mean once, not twice. The true 25 W lies in the interval.
TEST(Veille, laMoyenneEveilleAutourDUnTrou)
{
    for (const Defaut defaut : {Defaut::aucun, Defaut::tensionBruitee, Defaut::recalibrageBas, Defaut::irreguliere}) {
        for (std::uint64_t graine = 1; graine <= 8; ++graine) {
            JaugeSimulee jauge = portableEndormi();
            jauge.defaut = defaut;
            jauge.graine = graine;
            jauge.phase = 0.7 * static_cast<double>(graine);
            const double debut = 900.0 + 60.0 * static_cast<double>(graine);
            const double fin = debut + 700.0;
            jauge.regimes = {{debut, 0.05}, {fin, 1.0}};
            std::vector<Releve> releves;
            for (int t = 0; t <= 3600; ++t) {
                if (t <= debut || t >= fin) {
                    releves.push_back(releveA(jauge, t));
                }
            }
            const MesurePrecise mesure = evaluerMesure(releves);
            ASSERT_TRUE(mesure.resultat) << static_cast<int>(defaut) << " " << raisonRefus(mesure);
            const ResultatPrecis& r = *mesure.resultat;
            ASSERT_EQ(r.veilles.size(), 1U) << static_cast<int>(defaut);
            EXPECT_LE(r.puissanceMin, 25.0) << static_cast<int>(defaut) << " graine " << graine;
            EXPECT_GE(r.puissanceMax, 25.0) << static_cast<int>(defaut) << " graine " << graine;
        }
    }
}
