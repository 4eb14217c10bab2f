/*
 * Checks the French texts built from hand-filled results: the precise-measurement block, the
 * progress lines, the discharge lines, the log analysis and the battery state listing. Each test
 * sets fields directly and compares whole strings, which pins down decimal commas, rounding, units
 * and which lines drop out when an optional field is empty. No measurement is run, so these tests
 * depend only on the formatting code.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "rapport/analyse.h"
#include "rapport/essai.h"
#include "rapport/etat.h"
#include "rapport/jusqua.h"
#include "rapport/precis.h"
#include "rapport/textes.h"

namespace {

TEST(Textes, blocDeLaMesurePrecise)
{
    ResultatPrecis r;
    r.consomme = 0.5124;
    r.fenetre = 111.6;
    r.puissance = 16.52;
    r.actuelle = 41.23;
    r.pleine = 50.0;
    r.origine = 54.9;
    r.cycles = 212;
    r.autonomiePleine = 181.6;
    r.autonomieActuelle = 149.7;
    r.incertitude = 1.349;
    r.periodeJauge = 7.6;
    r.pasJauge = 10000;
    // Worked numbers: 0.5124 Wh prints with three decimals as 0,512, the 111.6 s window rounds to
    // 112 s, and 16.52 W prints as 16,5. Health is 50.0 / 54.9 = 91 %. The 7.6 s period rounds to
    // 8 s, and the 10000 µWh step prints as 10 mWh.
    EXPECT_EQ(formaterMesure({r, Refus::aucun, 0.0}),
              "Mesure precise : 0,512 Wh consommes en 112 s entre deux mises a jour de la jauge, soit 16,5 W en "
              "moyenne\n"
              "Batterie : 41,2 Wh sur 50,0 Wh, 91 % de sa capacite d'origine (54,9 Wh), 212 cycles\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n"
              "Precision : a plus ou moins 1,3 % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les 8 s "
              "environ, par pas de 10 mWh\n");

    // In charge, without what the system does not give.
    r.enEnergie = false;
    r.consomme = 0.1349;
    r.puissance = 4.337;
    r.actuelle = 3.1;
    r.pleine = 4.0;
    // Resetting the original capacity and the cycles removes the health and cycle parts, so the
    // Batterie line keeps only its two amounts.
    r.origine.reset();
    r.cycles.reset();
    // Counters no finer than the percent; a gauge seen finer than 1 s or 1 mAh says 1.
    r.incertitude = 41.27;
    r.periodeJauge = 0.4;
    r.pasJauge = 40;
    r.compteursGrossiers = true;
    // In charge, the amount keeps three decimals (0,135 Ah) and the current gets two (4,34 A). The
    // charges print in mAh, so 3.1 Ah shows as 3100. The autonomy line is unchanged because its
    // fields were not touched. compteursGrossiers adds the final warning line.
    EXPECT_EQ(formaterMesure({r, Refus::aucun, 0.0}),
              "Mesure precise : 0,135 Ah consommes en 112 s entre deux mises a jour de la jauge, soit 4,34 A en "
              "moyenne\n"
              "Batterie : 3100 mAh sur 4000 mAh\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n"
              "Precision : a plus ou moins 41,3 % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les 1 s "
              "environ, par pas de 1 mAh\n"
              "Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n");
}

TEST(Textes, ligneDeProgression)
{
    // Elapsed time is truncated, not rounded: 37.9 s shows as 37 s. Without a measurement, nothing
    // follows the time.
    EXPECT_EQ(ligneProgression(37.9, 120, std::nullopt), "Test en cours : 37 s sur 120 s");
    ResultatPrecis r;
    r.puissance = 15.84;
    r.incertitude = 2.06;
    // Power gets one decimal and the uncertainty is rounded: 2.06 shows as 2,1 %.
    EXPECT_EQ(ligneProgression(37.0, 120, MesurePrecise{r}), "Test en cours : 37 s sur 120 s ; 15,8 W +- 2,1 %");
    r.enEnergie = false;
    r.puissance = 1.256;
    // With enEnergie false, the same line gives a current in A with two decimals.
    EXPECT_EQ(ligneProgression(2.0, 5, MesurePrecise{r}), "Test en cours : 2 s sur 5 s ; 1,26 A +- 2,1 %");
    // A battery that gives its percent alone: its drain in % per hour, not nothing.
    ResultatPourcentage p;
    p.parHeure = 11.44;
    p.incertitude = 6.04;
    MesurePrecise auPourcentage;
    auPourcentage.pourcentage = p;
    EXPECT_EQ(ligneProgression(60.0, 120, auPourcentage), "Test en cours : 60 s sur 120 s ; 11,4 % par heure +- 6,0 %");
    // In the "jusqu'a" form, the percent drain shows without its uncertainty, and the current
    // battery percent appears in parentheses.
    EXPECT_EQ(ligneProgressionJusqua(60.0, std::nullopt, 5, 42, auPourcentage),
              "Test en cours : 60 s, jusqu'a 5 % (batterie a 42 %) ; 11,4 % par heure");
    // A refusal shows nothing yet.
    EXPECT_EQ(ligneProgression(3.0, 120, MesurePrecise{}), "Test en cours : 3 s sur 120 s");
}

TEST(Textes, decharge)
{
    EXPECT_EQ(ligneExecutionJusqua(5), "Execution du test jusqu'a 5 % de batterie\n");
    EXPECT_EQ(lignePendantJusqua(0), "Le test va s'executer jusqu'a 0 % de batterie\n");
    DechargeMesuree d;
    d.pourcentageDebut = 80;
    d.pourcentageFin = 5;
    // 3 h 25 min 31 s prints as 3 h 26 min, so the minutes are rounded here.
    d.duree = 3 * 3600 + 25 * 60 + 31;
    d.consomme = 41.2346;
    d.puissance = 12.04;
    d.autonomie = 249.4;
    EXPECT_EQ(formaterDecharge(d),
              "Decharge mesuree : de 80 % a 5 % en 3 h 26 min, 41,235 Wh consommes, soit 12,0 W en moyenne\n"
              "AUTONOMIE REELLE : 249 minutes de 100 % a 0 % a ce regime\n");
    d.enEnergie = false;
    d.consomme = 3.1;
    d.puissance = 0.9;
    // Charge keeps three decimals in Ah (3,100), while the mean current gets two (0,90 A).
    EXPECT_EQ(formaterDecharge(d),
              "Decharge mesuree : de 80 % a 5 % en 3 h 26 min, 3,100 Ah consommes, soit 0,90 A en moyenne\n"
              "AUTONOMIE REELLE : 249 minutes de 100 % a 0 % a ce regime\n");
    // No counters, and nothing fell.
    DechargeMesuree rien;
    // A default-built discharge with equal start and end percents prints no amount and gives the
    // autonomy as unknown instead of dividing by a zero fall.
    rien.pourcentageDebut = rien.pourcentageFin = 5;
    EXPECT_EQ(formaterDecharge(rien),
              "Decharge mesuree : de 5 % a 5 % en 0 h 00 min\n"
              "AUTONOMIE REELLE : INCONNUE (la batterie ne s'est pas dechargee)\n");

    EXPECT_EQ(ligneProgressionJusqua(37.9, std::nullopt, 5, 42, std::nullopt),
              "Test en cours : 37 s, jusqu'a 5 % (batterie a 42 %)");
    ResultatPrecis r;
    r.puissance = 15.84;
    // With a duration given and no battery percent, the line shows "sur 60 s" and drops the
    // parenthesis. Without an uncertainty set, only the power is shown.
    EXPECT_EQ(ligneProgressionJusqua(2.0, 60, 0, std::nullopt, MesurePrecise{r}),
              "Test en cours : 2 s sur 60 s, jusqu'a 0 % ; 15,8 W");
}

TEST(Textes, analyse)
{
    AnalyseJournal a;
    // Unlike the discharge line, the analysis prints seconds: 7321 s is 2 h 02 min 01 s, and the
    // 6000 s deviation instant is 1 h 40 min 00 s.
    a.nombreReleves = 7322;
    a.etendue = 7321.0;
    a.decharge = 7322;
    a.pourcentageDebut = 80;
    a.pourcentageFin = 6;
    a.dureeDecharge = 7321.0;
    a.consomme = 37.0;
    a.restante = 3.0;
    a.pleine = 50.0;
    ResultatPrecis r;
    r.puissance = 18.21;
    r.fenetre = 7290.4;
    // An uncertainty of 0.26 rounds to 0,3 %, and the 7290.4 s window prints as 7290 s.
    r.incertitude = 0.26;
    a.mesure = MesurePrecise{r, Refus::aucun, 0.0};
    a.ecartMax = 1.234;
    a.instantEcart = 6000.0;
    a.fin = FinDecharge::arret;
    a.instantFin = 7321.0;
    a.jusqua = 0;
    EXPECT_EQ(formaterAnalyse(a),
              "Journal : 7322 releves sur 2 h 02 min 01 s\n"
              "Decharge mesuree : de 80 % a 6 % en 2 h 02 min 01 s, 37,000 Wh consommes\n"
              "Puissance moyenne : 18,2 W a plus ou moins 0,3 % (intervalle de confiance a 95 %, droite des moindres "
              "carres sur 7290 s entre deux mises a jour de la jauge, comme --precis)\n"
              "Ecart a la droite : 1,23 % de la pleine charge au plus, a 1 h 40 min 00 s\n"
              "Pleine charge : 50,0 Wh\n"
              "Fin : arret en decharge apres 2 h 02 min 01 s (machine eteinte ou programme interrompu) ; la jauge "
              "indiquait encore 6 % (3,000 Wh) : la reserve a l'arret\n");
    // A log that says too little, cut by a power loss.
    AnalyseJournal peu;
    // A log with one reading: the refusal text of the precise measurement is reused for the power
    // line, and the unset fields print as aucune, inconnu or inconnue.
    peu.nombreReleves = 1;
    peu.mesure.refus = Refus::secteur;
    peu.fin = FinDecharge::secteur;
    peu.pleineDeduite = true;
    // A cut last line adds a final sentence giving its number.
    peu.ligneCoupee = 3;
    EXPECT_EQ(
        formaterAnalyse(peu),
        "Journal : 1 releves sur 0 h 00 min 00 s\n"
        "Decharge mesuree : aucune\n"
        "Puissance moyenne impossible : l'ordinateur est branche sur le secteur.\n"
        "Ecart a la droite : inconnu\n"
        "Pleine charge : inconnue\n"
        "Fin : chargeur branche apres 0 h 00 min 00 s ; la suite du journal n'est pas analysee\n"
        "Derniere ligne (3) coupee en pleine ecriture, par une coupure de courant ou un disque plein : ignoree\n");
}

// Two batteries, one counting energy, the other charge.
EtatAlimentation deuxBatteries()
{
    FicheBatterie energie;
    energie.nom = "BAT0";
    energie.fabricant = "SMP";
    energie.modele = "5B10W13930";
    energie.serie = "1234";
    energie.technologie = "Li-poly";
    energie.statut = EtatCharge::decharge;
    energie.pourcentage = 67;
    energie.maintenant = 30'000'000;
    energie.pleine = 45'000'000;
    energie.origine = 50'000'000;
    energie.cycles = 212;
    energie.tension = 11'400'000;
    energie.puissance = 15'040'000;
    FicheBatterie charge;
    charge.nom = "BAT1";
    // The explicit length of 12 keeps every byte, including the escape and delete control bytes.
    // The expected output replaces each of them with '?' but leaves the 0xe8 byte as it is.
    charge.modele = std::string("Mod\xe8le\x1b[31m\x7f", 12);
    charge.statut = EtatCharge::enAttente;
    charge.pourcentage = 65;
    charge.enCharge = true;
    charge.maintenant = 2'600'000;
    charge.pleine = 4'000'000;
    charge.origine = 4'400'000;
    charge.tension = 15'000'000;
    // The second member is the mains state: false prints "Secteur : debranche".
    return EtatAlimentation{{energie, charge}, false};
}

TEST(Textes, etat)
{
    // Totals convert BAT1 at its 15 V: 2.6 Ah gives 39 Wh, so 30 + 39 = 69 Wh. Likewise 45 + 60 =
    // 105 Wh and 50 + 66 = 116 Wh. BAT1's health is 4000/4400, which rounds to 91 %.
    EtatAlimentation etat = deuxBatteries();
    // Each in its own unit, the total in Wh; control characters from the
    // system never reach the terminal.
    EXPECT_EQ(formaterEtat(etat),
              "Nom : BAT0\n"
              "Fabricant : SMP\n"
              "Modele : 5B10W13930\n"
              "Numero de serie : 1234\n"
              "Technologie : Li-poly\n"
              "Statut : en decharge\n"
              "Pourcentage : 67 %\n"
              "Capacite restante : 30,0 Wh\n"
              "Capacite a pleine charge : 45,0 Wh\n"
              "Capacite d'origine : 50,0 Wh\n"
              "Sante : 90 %\n"
              "Cycles : 212\n"
              "Tension : 11,40 V\n"
              "Puissance : 15,0 W\n"
              "\n"
              "Nom : BAT1\n"
              "Modele : Mod\xe8le?[31m?\n"
              "Statut : en attente (branchee, ne se charge pas)\n"
              "Pourcentage : 65 %\n"
              "Capacite restante : 2600 mAh\n"
              "Capacite a pleine charge : 4000 mAh\n"
              "Capacite d'origine : 4400 mAh\n"
              "Sante : 91 %\n"
              "Tension : 15,00 V\n"
              "\n"
              "Capacite restante totale : 69,0 Wh\n"
              "Capacite totale a pleine charge : 105,0 Wh\n"
              "Capacite totale d'origine : 116,0 Wh\n"
              "\n"
              "Secteur : debranche\n");

    // Without a voltage, a charge cannot join the total; nor what one
    // battery does not give. A charger the system cannot tell is left out.
    etat.batteries[1].tension.reset();
    etat.batteries[0].origine.reset();
    etat.surSecteur.reset();
    const std::string sansTotal = formaterEtat(etat);
    EXPECT_EQ(sansTotal.find("totale"), std::string::npos) << sansTotal;
    EXPECT_EQ(sansTotal.find("Secteur"), std::string::npos) << sansTotal;
    // The output then ends on BAT1's last line, with no trailing blank line and no mains line.
    EXPECT_EQ(sansTotal.substr(sansTotal.size() - 13), "Sante : 91 %\n");
    etat.batteries[1].tension = 15'000'000;
    etat.surSecteur = true;
    // Restoring the voltage brings the remaining and full totals back. The origin total stays out
    // because BAT0 no longer has an original capacity.
    const std::string partiel = formaterEtat(etat);
    EXPECT_NE(partiel.find("Capacite totale a pleine charge : 105,0 Wh\n\nSecteur : branche\n"), std::string::npos)
        << partiel;
    EXPECT_EQ(partiel.find("Capacite totale d'origine"), std::string::npos) << partiel;

    // One battery: no total; a battery that tells nothing but its name.
    FicheBatterie seule;
    seule.nom = "CMB0";
    // A battery with only a name prints just that line, and a single battery gets no totals.
    EXPECT_EQ(formaterEtat({{seule}, false}), "Nom : CMB0\n\nSecteur : debranche\n");
    // An empty battery list gives an empty string, even when the mains state is known.
    EXPECT_EQ(formaterEtat({{}, true}), "");
}

}  // namespace
