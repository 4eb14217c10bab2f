/*
 * Tests the JSON texts the program writes: ISO timestamps under several TZ settings, a timed
 * test's result with its precise measurement, a rundown's measured discharge, a log's analysis, a
 * failure, and the battery state listing. Each test fills the structures by hand, turns them into
 * text with resultatJson, analyseJson or etatJson, and parses that text back with nlohmann::json
 * before comparing fields. A text that is not valid JSON or UTF-8 makes the parse throw, which
 * fails the test. Fuseau sets the time zone for one scope, because horodatageIso writes local time
 * with its offset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "rapport/analyse.h"
#include "rapport/essai.h"
#include "rapport/etat.h"
#include "rapport/precis.h"
#include "rapport/textes.h"

namespace {

using nlohmann::json;

// Sets TZ for the length of a test, then puts it back.
class Fuseau {
public:
    // Keeps any previous TZ, then overwrites it. tzset makes the C library read the new value
    // before the next local-time conversion.
    explicit Fuseau(const char* fuseau)
    {
        if (const char* ancien = std::getenv("TZ")) {
            ancien_ = ancien;
        }
        setenv("TZ", fuseau, 1);
        tzset();
    }
    // Puts back the earlier TZ, or removes it when none was set, and calls tzset again so that
    // later tests convert with the restored zone.
    ~Fuseau()
    {
        if (ancien_) {
            setenv("TZ", ancien_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    // Copies are deleted so the saved zone is restored exactly once.
    Fuseau(const Fuseau&) = delete;
    Fuseau& operator=(const Fuseau&) = delete;

private:
    // Empty when TZ was absent at construction; the destructor then unsets TZ rather than setting
    // it.
    std::optional<std::string> ancien_;
};

TEST(Json, horodatageIso)
{
    // 2026-12-11 14:03:30 UTC, and the last second of a year.
    constexpr std::time_t instant = 1796997810;
    constexpr std::time_t finDAnnee = 1798761599;  // 2026-12-31 23:59:59 UTC
    // POSIX TZ strings write the offset with its sign reversed. "IST-5:30" is 5 h 30 east of UTC,
    // so 14:03:30 becomes 19:33:30+05:30. "NST3:30" is west, giving 10:33:30-03:30. "XXX-23:59"
    // moves the instant into the next day.
    const struct {
        const char* fuseau;
        std::time_t instant;
        const char* attendu;
    } cas[] = {
        {"UTC0", instant, "2026-12-11T14:03:30+00:00"},
        {"CET-1", instant, "2026-12-11T15:03:30+01:00"},
        {"IST-5:30", instant, "2026-12-11T19:33:30+05:30"},
        {"NST3:30", instant, "2026-12-11T10:33:30-03:30"},
        {"CET-1", finDAnnee, "2027-01-01T00:59:59+01:00"},
        {"EST5", finDAnnee, "2026-12-31T18:59:59-05:00"},
        {"XXX-23:59", instant, "2026-12-12T14:02:30+23:59"},
        // No offset of 24 hours or more, nor of seconds: the instant in UTC.
        {"XXX+24", instant, "2026-12-11T14:03:30Z"},
        {"XXX+25", finDAnnee, "2026-12-31T23:59:59Z"},
        {"XXX-24", finDAnnee, "2026-12-31T23:59:59Z"},
        {"XXX-05:30:45", instant, "2026-12-11T14:03:30Z"},
    };
    for (const auto& c : cas) {
        // Made inside the loop so each case starts from the restored zone and sets only its own.
        const Fuseau fuseau(c.fuseau);
        EXPECT_EQ(horodatageIso(c.instant), c.attendu) << c.fuseau;
    }
}

TEST(Json, jsonDUnTestComplet)
{
    // With CET-1, debut and fin below are written with +01:00, one hour after the UTC instants.
    const Fuseau fuseau("CET-1");
    Resultat r;
    r.delai = 120;
    r.coeurs = 2;
    r.pourcentageDepart = 80;
    r.pourcentageAvant = 79;
    r.pourcentageApres = 77;
    r.pourcentagePerdu = 2;
    r.debut = 1796997810;
    // fin is 120 s after debut, so fin prints as 15:05:30.
    r.fin = 1796997930;
    r.estimation = 66;
    r.tempsProcesseur = 239.5;
    ResultatPrecis precis;
    precis.consomme = 0.5;
    precis.fenetre = 110;
    precis.puissance = 16.4;
    precis.actuelle = 41;
    precis.pleine = 50;
    precis.origine = 55;
    precis.autonomiePleine = 183;
    precis.autonomieActuelle = 150;
    precis.incertitude = 2.0;
    precis.puissanceMin = 16.072;
    precis.puissanceMax = 16.728;
    precis.autonomiePleineMin = 179.4;
    // An infinite bound has no JSON number; the expected text has null for it.
    precis.autonomiePleineMax = std::numeric_limits<double>::infinity();
    precis.periodeJauge = 8;
    precis.pasJauge = 10000;
    r.precis = MesurePrecise{precis, Refus::aucun, 0.0};
    r.delaiReel = 47;

    // The whole result is parsed back, so every field is checked as a script would read it.
    const json objet = json::parse(resultatJson(r));
    EXPECT_EQ(objet["version"], AUTONOMIE_VERSION);
    EXPECT_EQ(objet["duree_s"], 120);
    EXPECT_EQ(objet["coeurs"], 2);
    EXPECT_EQ(objet["pourcentage_depart"], 80);
    EXPECT_EQ(objet["pourcentage_avant"], 79);
    EXPECT_EQ(objet["pourcentage_apres"], 77);
    EXPECT_EQ(objet["perte_points"], 2);
    EXPECT_EQ(objet["debut"], "2026-12-11T15:03:30+01:00");
    EXPECT_EQ(objet["fin"], "2026-12-11T15:05:30+01:00");
    EXPECT_EQ(objet["estimation_minutes"], 66);
    EXPECT_EQ(objet["secteur"], false);
    EXPECT_EQ(objet["cpu_s"], 239.5);
    EXPECT_EQ(objet["veille_s"], 0.0);  // the machine did not sleep
    EXPECT_EQ(objet["statut"], 0);
    const json& p = objet["precis"];
    EXPECT_EQ(p["puissance_w"], 16.4);
    EXPECT_EQ(p["pleine_wh"], 50.0);
    EXPECT_EQ(p["actuelle_wh"], 41.0);
    EXPECT_EQ(p["origine_wh"], 55.0);
    // sante_pct comes from pleine over origine: 50 / 55 gives 90.9.
    EXPECT_NEAR(p["sante_pct"].get<double>(), 90.9, 0.1);
    EXPECT_TRUE(p["cycles"].is_null());
    EXPECT_EQ(p["autonomie_pleine_min"], 183.0);
    // Measured in energy, so the current key is absent, not null.
    EXPECT_FALSE(p.contains("courant_a"));
    EXPECT_EQ(objet["duree_reelle_s"], 47);
    EXPECT_EQ(p["incertitude_pct"], 2.0);
    EXPECT_EQ(p["puissance_min_w"], 16.072);
    EXPECT_EQ(p["puissance_max_w"], 16.728);
    EXPECT_EQ(p["autonomie_pleine_min_min"], 179.4);
    EXPECT_TRUE(p["autonomie_pleine_max_min"].is_null());  // a power that may be near nothing
    EXPECT_EQ(p["jauge_periode_s"], 8.0);
    EXPECT_EQ(p["jauge_pas_uwh"], 10000.0);
    EXPECT_EQ(p["compteurs_grossiers"], false);
    EXPECT_FALSE(p.contains("jauge_pas_uah"));

    // The charge rose; the measurement in charge, without a voltage.
    r.estimation.reset();
    // With enEnergie false the same fields are reported in charge units. pleine 4.0 comes out as
    // pleine_mah 4000 and puissance 1.2 as courant_a, while the watt and watt-hour keys become
    // null or absent.
    precis.enEnergie = false;
    precis.pleine = 4.0;
    precis.puissance = 1.2;
    r.precis = MesurePrecise{precis, Refus::aucun, 0.0};
    const json charge = json::parse(resultatJson(r));
    EXPECT_TRUE(charge["estimation_minutes"].is_null());
    EXPECT_TRUE(charge["precis"]["pleine_wh"].is_null());
    EXPECT_TRUE(charge["precis"]["puissance_w"].is_null());
    EXPECT_EQ(charge["precis"]["pleine_mah"], 4000.0);
    EXPECT_EQ(charge["precis"]["courant_a"], 1.2);
    EXPECT_TRUE(charge["precis"].contains("courant_min_a"));
    EXPECT_TRUE(charge["precis"].contains("jauge_pas_uah"));
    EXPECT_FALSE(charge["precis"].contains("puissance_min_w"));

    // A refused measurement replaces the whole precis object with one "impossible" message chosen
    // by the Refus value.
    r.precis = MesurePrecise{std::nullopt, Refus::sansDecharge, 0.0};
    EXPECT_EQ(json::parse(resultatJson(r))["precis"], json({{"impossible", "la batterie ne se decharge pas"}}));
}

TEST(Json, decharge)
{
    Resultat r;
    r.delaiReel = 3721;  // a rundown without --duree: the seconds it ran, and none asked
    r.jusqua = 5;
    EXPECT_EQ(json::parse(resultatJson(r))["jusqua"], 5);
    EXPECT_TRUE(json::parse(resultatJson(r))["duree_s"].is_null());
    EXPECT_EQ(json::parse(resultatJson(r))["duree_reelle_s"], 3721);
    EXPECT_FALSE(json::parse(resultatJson(r)).contains("decharge"));  // cut short by a charger
    // Once a discharge is measured, the decharge object appears with exactly these keys; phases is
    // an empty array when none are given.
    DechargeMesuree d;
    d.pourcentageDebut = 60;
    d.pourcentageFin = 5;
    d.duree = 3721.4;
    d.consomme = 27.5;
    d.puissance = 26.6;
    d.autonomie = 112.8;
    r.decharge = d;
    EXPECT_EQ(json::parse(resultatJson(r))["decharge"], json({{"pourcentage_debut", 60},
                                                              {"pourcentage_fin", 5},
                                                              {"duree_s", 3721.4},
                                                              {"energie_consommee_wh", 27.5},
                                                              {"puissance_w", 26.6},
                                                              {"autonomie_reelle_min", 112.8},
                                                              {"phases", json::array()}}));
    // In charge units, consomme 2.5 is written as charge_consommee_mah 2500 and puissance as
    // courant_a.
    d.enEnergie = false;
    d.consomme = 2.5;
    d.puissance = 2.4;
    r.decharge = d;
    const json charge = json::parse(resultatJson(r))["decharge"];
    EXPECT_TRUE(charge["energie_consommee_wh"].is_null());
    EXPECT_EQ(charge["charge_consommee_mah"], 2500.0);
    EXPECT_EQ(charge["courant_a"], 2.4);
}

TEST(Json, analyse)
{
    AnalyseJournal a;
    a.nombreReleves = 600;
    a.etendue = 599.0;
    a.ligneCoupee = 602;
    a.decharge = 600;
    a.pourcentageDebut = 60;
    a.pourcentageFin = 55;
    a.dureeDecharge = 599.0;
    a.consomme = 2.5;
    a.restante = 27.5;
    a.pleine = 50.0;
    ResultatPrecis p;
    p.puissance = 15.0;
    p.fenetre = 590.0;
    a.mesure = MesurePrecise{p, Refus::aucun, 0.0};
    a.ecartMax = 0.05;
    a.instantEcart = 12.0;
    a.fin = FinDecharge::arret;
    a.instantFin = 599.0;
    a.jusqua = 5;
    // Statut::reussi is written as statut 0.
    const json objet = json::parse(analyseJson(a, Statut::reussi));
    EXPECT_EQ(objet["version"], AUTONOMIE_VERSION);
    EXPECT_EQ(objet["releves"], 600);
    EXPECT_EQ(objet["ligne_coupee"], 602);
    EXPECT_EQ(objet["jusqua"], 5);
    EXPECT_EQ(objet["pourcentage_fin"], 55);
    EXPECT_EQ(objet["energie_consommee_wh"], 2.5);
    EXPECT_EQ(objet["restante_wh"], 27.5);
    EXPECT_EQ(objet["pleine_wh"], 50.0);
    EXPECT_EQ(objet["pleine_deduite"], false);
    // The analysis embeds its measurement under precis, as the timed test does.
    EXPECT_EQ(objet["precis"]["puissance_w"], 15.0);  // the same object as --precis gives
    EXPECT_EQ(objet["ecart_max_pct"], 0.05);
    EXPECT_EQ(objet["fin"], "arret");
    EXPECT_EQ(objet["fin_s"], 599.0);
    EXPECT_EQ(objet["statut"], 0);
    EXPECT_FALSE(objet.contains("charge_consommee_mah"));

    // In charge without a voltage, a chart that could not be written.
    a.enEnergie = false;
    a.mesure = MesurePrecise{std::nullopt, Refus::tropPeuDeChangements, 0.0};
    // Without a largest gap, both the gap and its instant become null.
    a.ecartMax.reset();
    // Statut::fichier is written as statut 73 in the expected object.
    const json charge = json::parse(analyseJson(a, Statut::fichier));
    EXPECT_TRUE(charge["energie_consommee_wh"].is_null());
    EXPECT_EQ(charge["charge_consommee_mah"], 2500.0);
    EXPECT_EQ(charge["pleine_mah"], 50000.0);
    EXPECT_TRUE(charge["ecart_max_pct"].is_null());
    EXPECT_TRUE(charge["ecart_instant_s"].is_null());
    EXPECT_EQ(charge["precis"]["impossible"], "la jauge n'a pas change assez souvent ; allongez le test");
    EXPECT_EQ(charge["statut"], 73);
}

TEST(Json, jsonDUnEchec)
{
    // A failed run writes only the error message and the status number, 2 for batterieIllisible.
    Resultat r;
    r.statut = Statut::batterieIllisible;
    r.erreur = messageSansBatterie();
    EXPECT_EQ(json::parse(resultatJson(r)), json({{"erreur", r.erreur}, {"statut", 2}}));
}

TEST(Json, etat)
{
    FicheBatterie energie;
    energie.nom = "BAT0";
    energie.statut = EtatCharge::decharge;
    energie.pourcentage = 67;
    energie.maintenant = 30'000'000;
    energie.pleine = 45'000'000;
    // With pleine 45,000,000 and origine 55,000,000, the expected sante_pct is 45 / 55, written as
    // 81.8 with one decimal.
    energie.origine = 55'000'000;
    energie.cycles = 212;
    energie.granularite = 10'000;  // for the measurement, not for scripts
    // This battery has only charge counters and no name. Its values go under the _uah keys, and
    // every field it lacks is null.
    FicheBatterie charge;
    charge.modele = "5B10";
    charge.statut = EtatCharge::pleine;
    charge.enCharge = true;
    charge.maintenant = 4'000'000;
    charge.pleine = 4'000'000;
    charge.tension = 12'600'000;
    charge.puissance = 0;
    // The fields in a stable order, null where unknown, each counter under its unit.
    EXPECT_EQ(etatJson({{energie, charge}, true}),
              std::string("{\"version\":\"") + AUTONOMIE_VERSION +
                  "\",\"secteur\":true,\"batteries\":["
                  "{\"nom\":\"BAT0\",\"fabricant\":null,\"modele\":null,\"serie\":null,\"technologie\":null,"
                  "\"statut\":\"en_decharge\",\"pourcentage\":67,\"energie_uwh\":30000000,\"pleine_uwh\":45000000,"
                  "\"origine_uwh\":55000000,\"charge_uah\":null,\"pleine_uah\":null,\"origine_uah\":null,"
                  "\"sante_pct\":81.8,\"cycles\":212,\"tension_uv\":null,\"puissance_uw\":null},"
                  "{\"nom\":null,\"fabricant\":null,\"modele\":\"5B10\",\"serie\":null,\"technologie\":null,"
                  "\"statut\":\"pleine\",\"pourcentage\":null,\"energie_uwh\":null,\"pleine_uwh\":null,"
                  "\"origine_uwh\":null,\"charge_uah\":4000000,\"pleine_uah\":4000000,\"origine_uah\":null,"
                  "\"sante_pct\":null,\"cycles\":null,\"tension_uv\":12600000,\"puissance_uw\":0}]}\n");
    // No batteries and an unknown mains state give an empty array and a null secteur.
    EXPECT_EQ(etatJson({{}, std::nullopt}),
              std::string("{\"version\":\"") + AUTONOMIE_VERSION + "\",\"secteur\":null,\"batteries\":[]}\n");

    // Bytes that are not UTF-8 each become the text \xNN, so that names told
    // apart by them stay apart; the rest stays, control characters escaped.
    const struct {
        // Each byte that does not start a well-formed UTF-8 sequence becomes the four characters
        // \xNN in upper-case hex. A truncated, overlong or surrogate sequence is escaped byte by
        // byte.
        std::string octets;
        std::string attendu;
    } cas[] = {
        {"Mod\xe8le", "Mod\\xE8le"},         {"\xff\xfe", "\\xFF\\xFE"},
        {"\xfe\xff", "\\xFE\\xFF"},          {"\xc3\x28", "\\xC3("},  // a sequence cut short
        {"\xc0\xaf", "\\xC0\\xAF"},                                   // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                          // a surrogate
        {"fin\xe2\x82", "fin\\xE2\\x82"},    {"caf\xc3\xa9\x1b", "caf\xc3\xa9\x1b"},
    };
    // Names are compared after parsing, so the escaped ESC in the last case reads back as the raw
    // byte, and its é passes through unchanged.
    for (const auto& c : cas) {
        FicheBatterie f;
        f.nom = c.octets;
        const std::string texte = etatJson({{f}, false});
        const json objet = json::parse(texte);  // throws on invalid UTF-8
        EXPECT_EQ(objet["batteries"][0]["nom"], c.attendu) << c.octets;
    }
    // Two batteries whose names differ only there keep two names.
    FicheBatterie a;
    a.nom = "BAT\xff";
    FicheBatterie b;
    b.nom = "BAT\xfe";
    // The escape keeps the two invalid bytes distinct, so the names do not merge into one after
    // encoding.
    const json deux = json::parse(etatJson({{a, b}, false}));
    EXPECT_EQ(deux["batteries"][0]["nom"], "BAT\\xFF");
    EXPECT_EQ(deux["batteries"][1]["nom"], "BAT\\xFE");
}

}  // namespace
