#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "batterie/grandeurs.h"
#include "commandes/options.h"
#include "rapport/json_commun.h"
#include "rapport/metriques.h"

namespace {

LigneDeCommande analyser(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "autonomie");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return analyserLigneDeCommande(static_cast<int>(arguments.size()), argv.data(), {4, 4});
}

TEST(Metriques, option)
{
    const std::string essayez = "Essayez 'autonomie --help'.\n";
    // After a test of any kind, and after --etat.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"-d", "5", "--metriques", "m.prom"},
                                               {"--metriques=m.prom", "--precision", "2"},
                                               {"--jusqua", "5", "-j", "r.csv", "--met", "m.prom"},
                                               {"--etat", "--metriques", "m.prom"},
                                               {"--etat", "--json", "--metriques", "m.prom"}}) {
        const LigneDeCommande ligne = analyser(arguments);
        EXPECT_FALSE(ligne.statut) << ligne.erreur;
        EXPECT_EQ(ligne.options.metriques, "m.prom");
    }
    EXPECT_FALSE(analyser({"-d", "5"}).options.metriques);
    const struct {
        std::vector<std::string> arguments;
        std::string erreur;
    } refus[] = {
        {{"--metriques"}, "L'option --metriques demande une valeur.\n" + essayez},
        {{"--analyser", "r.csv", "--metriques", "m.prom"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --metriques.\n" + essayez},
        // Never over the log nor the chart, however named.
        {{"-d", "5", "-j", "r.csv", "--metriques", "./r.csv"},
         "L'option --metriques remplacerait le journal : choisissez un autre fichier.\n" + essayez},
        {{"-d", "5", "-j", "r.csv", "--graphique", "g.svg", "--metriques", "g.svg"},
         "L'option --metriques remplacerait le graphique : choisissez un autre fichier.\n" + essayez},
    };
    for (const auto& c : refus) {
        const LigneDeCommande ligne = analyser(c.arguments);
        ASSERT_TRUE(ligne.statut) << c.arguments.back();
        EXPECT_EQ(*ligne.statut, Statut::usage);
        EXPECT_EQ(ligne.erreur, c.erreur);
    }
    const LigneDeCommande aide = analyser({"--help"});
    EXPECT_NE(aide.sortie.find("\n      --metriques PROM   "), std::string::npos) << aide.sortie;
}

// The samples of a text by series (name and labels as written), and checks
// of the format on the way: every family has its HELP and TYPE gauge lines
// before its samples, once, and every line ends.
std::map<std::string, std::string> lireSeries(const std::string& texte)
{
    EXPECT_TRUE(texte.empty() || texte.back() == '\n');
    std::map<std::string, std::string> series;
    std::map<std::string, int> entetes;
    std::istringstream flux(texte);
    std::string ligne;
    std::string famille;
    while (std::getline(flux, ligne)) {
        if (ligne.rfind("# HELP ", 0) == 0) {
            famille = ligne.substr(7, ligne.find(' ', 7) - 7);
            EXPECT_EQ(++entetes[famille], 1) << famille;
            continue;
        }
        if (ligne.rfind("# TYPE ", 0) == 0) {
            EXPECT_EQ(ligne, "# TYPE " + famille + " gauge");
            continue;
        }
        const std::size_t espace = ligne.rfind(' ');
        const std::string serie = ligne.substr(0, espace);
        EXPECT_EQ(serie.substr(0, serie.find('{')), famille) << ligne;
        EXPECT_TRUE(series.emplace(serie, ligne.substr(espace + 1)).second) << ligne;
    }
    return series;
}

double valeur(const std::map<std::string, std::string>& series, const std::string& nom)
{
    const auto trouvee = series.find(nom);
    if (trouvee == series.end()) {
        ADD_FAILURE() << nom << " missing";
        return std::nan("");
    }
    return std::stod(trouvee->second);
}

Resultat testComplet()
{
    Resultat r;
    r.delai = 300;
    r.delaiReel = 300;
    r.coeurs = 2;
    r.pourcentageDepart = 80;
    r.pourcentageAvant = 79;
    r.pourcentageApres = 77;
    r.pourcentagePerdu = 2;
    r.debut = 1796997510;
    r.fin = 1796997810;
    r.estimation = 166;
    r.tempsProcesseur = 599.5;
    ResultatPrecis p;
    p.consomme = 1.25;
    p.fenetre = 290.0;
    p.puissance = 15.5;
    p.puissanceMin = 15.0;
    p.puissanceMax = 16.0;
    p.actuelle = 35.0;
    p.pleine = 45.0;
    p.origine = 50.0;
    p.cycles = 212;
    p.autonomiePleine = 174.0;
    p.autonomieActuelle = 135.5;
    p.incertitude = 3.2;
    p.autonomiePleineMin = 168.75;
    p.autonomiePleineMax = 180.0;
    p.autonomieActuelleMin = 131.25;
    p.autonomieActuelleMax = 140.0;
    r.precis = MesurePrecise{p, Refus::aucun, 0, true};
    return r;
}

TEST(Metriques, testAvecChaqueChiffre)
{
    const std::string texte = metriquesResultat(testComplet(), 1);
    const auto s = lireSeries(texte);
    EXPECT_NE(texte.find("# HELP autonomie_puissance_watts "), std::string::npos);
    EXPECT_EQ(s.at("autonomie_statut_sortie"), "0");
    EXPECT_EQ(s.at("autonomie_fin_timestamp_seconds"), "1796997810");  // the run's end, not the time given
    EXPECT_EQ(s.at("autonomie_debut_timestamp_seconds"), "1796997510");
    EXPECT_EQ(s.at("autonomie_duree_demandee_seconds"), "300");
    EXPECT_EQ(s.at("autonomie_duree_reelle_seconds"), "300");
    EXPECT_EQ(s.at("autonomie_coeurs"), "2");
    EXPECT_EQ(s.at("autonomie_secteur"), "0");
    EXPECT_EQ(s.at("autonomie_jauge_debut_ratio"), "0.8");
    EXPECT_EQ(s.at("autonomie_jauge_fin_ratio"), "0.77");
    EXPECT_EQ(s.at("autonomie_estimation_seconds"), "9960");
    EXPECT_EQ(s.at("autonomie_mesure_impossible"), "0");
    EXPECT_EQ(s.at("autonomie_puissance_watts"), "15.5");
    EXPECT_EQ(s.at("autonomie_puissance_min_watts"), "15");
    EXPECT_EQ(s.at("autonomie_puissance_max_watts"), "16");
    EXPECT_EQ(s.at("autonomie_consommee_joules"), "4500");
    EXPECT_EQ(s.at("autonomie_capacite_actuelle_joules"), "126000");
    EXPECT_EQ(s.at("autonomie_capacite_pleine_joules"), "162000");
    EXPECT_EQ(s.at("autonomie_capacite_origine_joules"), "180000");
    EXPECT_EQ(s.at("autonomie_pleine_seconds"), "10440");
    EXPECT_EQ(s.at("autonomie_pleine_min_seconds"), "10125");
    EXPECT_EQ(s.at("autonomie_pleine_max_seconds"), "10800");
    EXPECT_EQ(s.at("autonomie_actuelle_seconds"), "8130");
    EXPECT_EQ(s.at("autonomie_actuelle_min_seconds"), "7875");
    EXPECT_EQ(s.at("autonomie_actuelle_max_seconds"), "8400");
    EXPECT_DOUBLE_EQ(valeur(s, "autonomie_incertitude_ratio"), 0.032);
    EXPECT_EQ(s.at("autonomie_sante_ratio"), "0.9");
    EXPECT_EQ(s.at("autonomie_cycles"), "212");
    EXPECT_EQ(s.count("autonomie_courant_amperes"), 0U);
    EXPECT_EQ(s.count("autonomie_jusqua_ratio"), 0U);
    EXPECT_EQ(s.size(), 27U);
}

TEST(Metriques, chiffresInconnusLaissesDeCote)
{
    Resultat r = testComplet();
    r.delai.reset();       // a rundown without --duree
    r.estimation.reset();  // the charge rose
    r.precis->resultat->origine.reset();
    r.precis->resultat->cycles.reset();
    r.precis->resultat->autonomiePleineMax = std::numeric_limits<double>::infinity();
    r.precis->resultat->autonomieActuelleMax = std::numeric_limits<double>::infinity();
    r.jusqua = 20;
    DechargeMesuree d;
    d.pourcentageDebut = 80;
    d.pourcentageFin = 20;
    d.duree = 7200.0;
    r.decharge = d;  // without counters: no energy, power nor life
    const std::string texte = metriquesResultat(r, 1);
    const auto s = lireSeries(texte);
    for (const char* absent :
         {"autonomie_duree_demandee_seconds", "autonomie_estimation_seconds", "autonomie_capacite_origine_joules",
          "autonomie_sante_ratio", "autonomie_cycles", "autonomie_pleine_max_seconds", "autonomie_actuelle_max_seconds",
          "autonomie_decharge_puissance_watts", "autonomie_decharge_consommee_joules", "autonomie_reelle_seconds"}) {
        EXPECT_EQ(s.count(absent), 0U) << absent;
        EXPECT_EQ(texte.find(std::string(absent) + " "), std::string::npos) << absent;  // nor its HELP
    }
    EXPECT_EQ(texte.find("NaN"), std::string::npos);
    EXPECT_EQ(texte.find("Inf"), std::string::npos);
    EXPECT_EQ(s.at("autonomie_jusqua_ratio"), "0.2");
    EXPECT_EQ(s.at("autonomie_decharge_duree_seconds"), "7200");
    EXPECT_EQ(s.at("autonomie_pleine_min_seconds"), "10125");

    // A measurement refused: said, and none of its figures.
    r.precis = MesurePrecise{std::nullopt, Refus::secteur, 0, true};
    const auto refusee = lireSeries(metriquesResultat(r, 1));
    EXPECT_EQ(refusee.at("autonomie_mesure_impossible"), "1");
    EXPECT_EQ(refusee.count("autonomie_puissance_watts"), 0U);
    EXPECT_EQ(refusee.count("autonomie_pleine_seconds"), 0U);
}

TEST(Metriques, runQuiNaPasPuFinir)
{
    // An error (no battery), and a log that could not be created (no end).
    Resultat erreur;
    erreur.erreur = "Aucune batterie detectee : impossible d'estimer l'autonomie.";
    erreur.statut = Statut::batterieIllisible;
    Resultat abandon;
    abandon.statut = Statut::fichier;
    for (const auto& [r, statut] : {std::pair{erreur, "2"}, std::pair{abandon, "73"}}) {
        const auto s = lireSeries(metriquesResultat(r, 1796997810));
        EXPECT_EQ(s.size(), 2U);
        EXPECT_EQ(s.at("autonomie_statut_sortie"), statut);
        EXPECT_EQ(s.at("autonomie_fin_timestamp_seconds"), "1796997810");
    }
}

TEST(Metriques, unitesDeCharge)
{
    // Batteries that count charge without a voltage: amperes and coulombs.
    Resultat r = testComplet();
    r.precis->resultat->enEnergie = false;
    r.precis->resultat->puissance = 1.5;
    r.precis->resultat->puissanceMin = 1.25;
    r.precis->resultat->puissanceMax = 1.75;
    r.precis->resultat->pleine = 4.0;
    r.precis->resultat->origine = 5.0;
    r.jusqua = 10;
    DechargeMesuree d;
    d.enEnergie = false;
    d.duree = 3600.0;
    d.consomme = 2.0;
    d.puissance = 2.0;
    d.autonomie = 120.0;
    r.decharge = d;
    const auto s = lireSeries(metriquesResultat(r, 1));
    EXPECT_EQ(s.at("autonomie_courant_amperes"), "1.5");
    EXPECT_EQ(s.at("autonomie_courant_min_amperes"), "1.25");
    EXPECT_EQ(s.at("autonomie_courant_max_amperes"), "1.75");
    EXPECT_EQ(s.at("autonomie_capacite_pleine_coulombs"), "14400");
    EXPECT_EQ(s.at("autonomie_capacite_origine_coulombs"), "18000");
    EXPECT_EQ(s.at("autonomie_sante_ratio"), "0.8");
    EXPECT_EQ(s.at("autonomie_decharge_courant_amperes"), "2");
    EXPECT_EQ(s.at("autonomie_decharge_consommee_coulombs"), "7200");
    EXPECT_EQ(s.at("autonomie_reelle_seconds"), "7200");
    for (const auto& [nom, valeur] : s) {
        EXPECT_EQ(nom.find("watts"), std::string::npos) << nom;
        EXPECT_EQ(nom.find("joules"), std::string::npos) << nom;
    }
}

TEST(Metriques, echappementDesEtiquettes)
{
    EXPECT_EQ(echapperEtiquette("BAT0"), "BAT0");
    EXPECT_EQ(echapperEtiquette("ACPI\\PNP0C0A\\1"), "ACPI\\\\PNP0C0A\\\\1");
    EXPECT_EQ(echapperEtiquette("a\"b\nc"), "a\\\"b\\nc");
    EXPECT_EQ(echapperEtiquette("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");  // UTF-8 stays
    // Bytes that are not UTF-8 (Latin-1, a lone continuation, a cut
    // sequence, an overlong form, a surrogate) each become the text \xNN,
    // its backslash escaped as the format asks.
    const struct {
        std::string octets;
        std::string attendu;
    } cas[] = {
        {"5B10\xe8", "5B10\\\\xE8"},
        {"\x80x", "\\\\x80x"},
        {"\xe2\x82", "\\\\xE2\\\\x82"},
        {"\xc0\xaf", "\\\\xC0\\\\xAF"},
        {"\xed\xa0\x80", "\\\\xED\\\\xA0\\\\x80"},
        {"\xf0\x9f\x94\x8b", "\xf0\x9f\x94\x8b"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(echapperEtiquette(c.octets), c.attendu) << c.octets;
    }
}

TEST(Metriques, deuxNomsQuiNeDifferentQueParDesOctetsNonUtf8)
{
    // Each battery its own series: one replacement character for any such
    // byte would give both the same labels, every series twice, which
    // node_exporter refuses.
    EtatAlimentation etat;
    FicheBatterie a;
    a.nom = "BAT\xff";
    a.pourcentage = 40;
    FicheBatterie b = a;
    b.nom = "BAT\xfe";
    etat.batteries = {a, b};
    const std::string texte = metriquesEtat(etat, Statut::reussi, 5);
    const auto s = lireSeries(texte);
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT\\\\xFF\"}"), "0.4");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT\\\\xFE\"}"), "0.4");
    std::set<std::string> vues;
    std::istringstream lignes(texte);
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (!ligne.starts_with("#")) {
            EXPECT_TRUE(vues.insert(ligne.substr(0, ligne.rfind(' '))).second) << ligne;
        }
    }
}

TEST(Metriques, etatParBatterie)
{
    EtatAlimentation etat;
    etat.surSecteur = false;
    FicheBatterie energie;
    energie.nom = "BAT0";
    energie.fabricant = "SMP";
    energie.modele = "5B\"10\xe8";
    energie.pourcentage = 67;
    energie.maintenant = 30'000'000;  // µWh
    energie.pleine = 45'000'000;
    energie.origine = 50'000'000;
    energie.cycles = 212;
    energie.tension = 11'400'000;
    energie.puissance = 15'040'000;
    FicheBatterie charge;
    charge.nom = "ACPI\\PNP0C0A\\1";
    charge.enCharge = true;
    charge.pourcentage = 100;
    charge.maintenant = 2'000'000;  // µAh
    charge.pleine = 2'000'000;
    FicheBatterie sansNom;  // Wine's sums
    sansNom.pourcentage = 50;
    etat.batteries = {energie, charge, sansNom};
    const auto s = lireSeries(metriquesEtat(etat, Statut::reussi, 1796997810));
    EXPECT_EQ(s.at("autonomie_etat_statut_sortie"), "0");
    EXPECT_EQ(s.at("autonomie_etat_timestamp_seconds"), "1796997810");
    EXPECT_EQ(s.at("autonomie_etat_secteur"), "0");
    EXPECT_EQ(s.at("autonomie_etat_batteries"), "3");
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"BAT0\",fabricant=\"SMP\",modele=\"5B\\\"10\\\\xE8\"}"),
              "1");
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), "1");
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"3\"}"), "1");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT0\"}"), "0.67");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"3\"}"), "0.5");
    EXPECT_EQ(s.at("autonomie_etat_capacite_actuelle_joules{batterie=\"BAT0\"}"), "108000");
    EXPECT_EQ(s.at("autonomie_etat_capacite_pleine_joules{batterie=\"BAT0\"}"), "162000");
    EXPECT_EQ(s.at("autonomie_etat_capacite_origine_joules{batterie=\"BAT0\"}"), "180000");
    EXPECT_EQ(s.at("autonomie_etat_capacite_pleine_coulombs{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), "7200");
    EXPECT_EQ(s.count("autonomie_etat_capacite_pleine_joules{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);
    EXPECT_EQ(s.at("autonomie_etat_sante_ratio{batterie=\"BAT0\"}"), "0.9");
    EXPECT_EQ(s.count("autonomie_etat_sante_ratio{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);
    EXPECT_EQ(s.at("autonomie_etat_cycles{batterie=\"BAT0\"}"), "212");
    EXPECT_EQ(s.at("autonomie_etat_tension_volts{batterie=\"BAT0\"}"), "11.4");
    EXPECT_EQ(s.at("autonomie_etat_puissance_watts{batterie=\"BAT0\"}"), "15.04");
    EXPECT_EQ(s.count("autonomie_etat_capacite_origine_coulombs{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);

    // No battery: status 2, no family without a series.
    const std::string vide = metriquesEtat(EtatAlimentation{}, Statut::batterieIllisible, 5);
    EXPECT_EQ(vide,
              "# HELP autonomie_etat_statut_sortie Statut de sortie de --etat (0 : reussi)\n"
              "# TYPE autonomie_etat_statut_sortie gauge\n"
              "autonomie_etat_statut_sortie 2\n"
              "# HELP autonomie_etat_timestamp_seconds Instant de la lecture, en secondes depuis 1970-01-01 UTC\n"
              "# TYPE autonomie_etat_timestamp_seconds gauge\n"
              "autonomie_etat_timestamp_seconds 5\n"
              "# HELP autonomie_etat_batteries Nombre de batteries du systeme\n"
              "# TYPE autonomie_etat_batteries gauge\n"
              "autonomie_etat_batteries 0\n");
}

TEST(Metriques, debitNommeCommeDansLeJson)
{
    // The series and the JSON keys read one table: W or A, never both.
    EXPECT_EQ(ligneJson(debitJson(true, 1.5, 1.25, 1.75)),
              "{\"puissance_max_w\":1.75,\"puissance_min_w\":1.25,\"puissance_w\":1.5}\n");
    EXPECT_EQ(ligneJson(debitJson(false, 1.5, 1.25, 1.75)),
              "{\"courant_a\":1.5,\"courant_max_a\":1.75,\"courant_min_a\":1.25}\n");
    EXPECT_EQ(nomsDebit(true).unite, "watts");
    EXPECT_EQ(nomsDebit(false).cumul, "coulombs");
}

TEST(Grandeurs, moyenneEtConversions)
{
    const std::vector<std::optional<double>> valeurs{1.0, std::nullopt, 2.0};
    const auto telle = [](const std::optional<double>& x) { return x; };
    EXPECT_EQ(moyenne(valeurs, telle, SiAbsent::passer), 1.5);
    EXPECT_FALSE(moyenne(valeurs, telle, SiAbsent::renoncer));
    EXPECT_FALSE(moyenne(std::vector<std::optional<double>>{}, telle, SiAbsent::passer));
    const auto cumul = cumuler(valeurs, telle, SiAbsent::passer);
    ASSERT_TRUE(cumul);
    EXPECT_EQ(cumul->somme, 3.0);
    EXPECT_EQ(cumul->nombre, 2U);
    EXPECT_EQ(energieDe(2e6, 12e6), 24e6);  // 2 Ah at 12 V: 24 Wh
    EXPECT_EQ(depuisMicro(11400000.0), 11.4);
    EXPECT_EQ(debitMoyen(10.0, 3600.0), 10.0);
    EXPECT_EQ(milliDepuisUnite(2.5), 2500.0);
    EXPECT_EQ(milliDepuisMicro(2500.0), 2.5);
}

}  // namespace
