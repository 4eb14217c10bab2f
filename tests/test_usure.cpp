/*
 * Tests the battery-wear analysis and its history file. Readings, either simulated or built by
 * hand, go through analyserUsure. Its per-battery results are then rendered as French text by
 * formaterUsure and as JSON by usureJson. The history CSV is exercised in both directions:
 * ligneHistorique and enteteHistorique write it, while lireHistorique and the chunked
 * lireMorceauHistorique/finirLectureHistorique read it back and report the first bad line;
 * ajouterHistorique and lireHistoriqueFichier work on real files in a temporary directory. Date
 * helpers, mesuresDe over a power state, and the rules for combining --historique and --usure on
 * the command line come last.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commandes/options.h"
#include "mesure/historique.h"
#include "mesure/usure.h"
#include "rapport/textes.h"
#include "rapport/usure.h"
#include "support/historique_simule.h"

namespace {

// Exact header line a history starts with, trailing newline included. Tests build files from it,
// and enteteHistorique must return it byte for byte.
const std::string entete = "horodatage_utc,batterie,serie,unite,pleine,origine,cycles,sante_pct\n";

// 2026-01-01T00:00:00Z and a day.
constexpr std::int64_t janvier2026 = 1'767'225'600;
// Seconds in a day. Readings are stepped by whole days from janvier2026.
constexpr std::int64_t jour = 86'400;

// Builds one BAT0 reading whose full capacity is sante percent of the design capacity. Example:
// with the default origin of 50,000,000 and sante 90.0, pleine is llround(50,000,000 × 0.9) =
// 45,000,000.
MesureUsure mesure(std::int64_t instant, double sante, const std::string& serie = "A1",
                   std::optional<long long> origine = 50'000'000)
{
    MesureUsure m;
    m.instant = instant;
    m.batterie = "BAT0";
    m.serie = serie;
    // value_or keeps pleine defined when origine is passed empty: the capacity is still 50,000,000
    // scaled by sante, while origine stays unset.
    m.pleine = std::llround(static_cast<double>(origine.value_or(50'000'000)) * sante / 100.0);
    m.origine = origine;
    // A fixed cycle count; the replacement test's expected text prints it as "100 cycles".
    m.cycles = 100;
    return m;
}

// Finds a simulated-history model by name in modelesHistorique. An unknown name records a
// non-fatal failure and returns a default-built model, so the caller still gets a value.
ModeleHistorique modele(const char* nom)
{
    for (const ModeleHistorique& m : modelesHistorique()) {
        if (std::string(m.nom) == nom) {
            return m;
        }
    }
    ADD_FAILURE() << nom;
    return {};
}

TEST(Usure, penteConnueDansSonIntervalle)
{
    // A few models and seeds: the loss a year, within its interval, the
    // interval no wider than the noise needs, and every step found.
    const struct {
        const char* modele;
        std::uint64_t graine;
        // Largest accepted half-width of the loss interval, in percent a year, for that model and
        // seed: tightest for longue, loosest for bruitee.
        double demiLargeurMax;
    } cas[] = {{"ordinaire", 1, 1.0},  {"ordinaire", 2, 1.0}, {"lacunaire", 3, 1.5}, {"bruitee", 4, 4.0},
               {"recalibree", 5, 3.0}, {"longue", 6, 0.5},    {"errante", 7, 3.0}};
    for (const auto& c : cas) {
        const HistoriqueSimule h = simulerHistorique(modele(c.modele), c.graine);
        const std::vector<UsureBatterie> usures = analyserUsure(h.mesures);
        // A simulated history holds one battery, so exactly one result is expected.
        ASSERT_EQ(usures.size(), 1U);
        const UsureBatterie& u = usures.front();
        // Names the model and seed so that a failure inside the loop can be told apart from the
        // others.
        SCOPED_TRACE(std::string(c.modele) + " " + std::to_string(c.graine));
        ASSERT_TRUE(u.tendance);
        // The true yearly loss of the simulation must lie between perteMin and perteMax, and the
        // reported perte must sit at the interval's midpoint.
        EXPECT_LE(u.perteMin, h.perteVraie);
        EXPECT_GE(u.perteMax, h.perteVraie);
        EXPECT_LT((u.perteMax - u.perteMin) / 2.0, c.demiLargeurMax);
        EXPECT_NEAR(u.perte, (u.perteMin + u.perteMax) / 2.0, 1e-9);
        // Every simulated reading is counted in the result.
        EXPECT_EQ(u.mesures, h.mesures.size());
    }
}

TEST(Usure, unSautDeRecalibrageNestPasDeLUsure)
{
    // A battery that does not wear, whose gauge steps down three times and
    // up once by 2 to 4 %: a line through the readings says it loses about
    // 5 % a year; the steps are steps.
    std::vector<MesureUsure> mesures;
    for (int j = 0; j < 300; ++j) {
        // Gauge offset by 60-day block: 0, −3, −5, −1, then −5. That gives three falls (0→−3,
        // −3→−5, −1→−5) and one rise (−5→−1), so four steps in all.
        const double decalage = j < 60 ? 0.0 : j < 120 ? -3.0 : j < 180 ? -5.0 : j < 240 ? -1.0 : -5.0;
        const double bruit = 0.1 * std::sin(j * 1.7);  // some noise, the same each run
        mesures.push_back(mesure(janvier2026 + j * jour, 95.0 + decalage + bruit));
    }
    const UsureBatterie u = analyserUsure(mesures).front();
    ASSERT_TRUE(u.tendance);
    EXPECT_EQ(u.sauts, 4U);
    // The loss interval must contain zero: once the steps are set aside, the level is flat.
    EXPECT_LE(u.perteMin, 0.0);
    EXPECT_GE(u.perteMax, 0.0);
    EXPECT_LT(std::abs(u.perte), 0.3);
    // The last block sits at 95 − 5 = 90 %, and the ±0.1 sine noise stays inside the 0.2
    // tolerance.
    EXPECT_NEAR(u.sante, 90.0, 0.2);  // today: the last segment's level
    // No fall, no date; and the text says so.
    EXPECT_FALSE(u.date80);
    // With no fall, the battery's JSON status reads sans_baisse.
    EXPECT_NE(usureJson({u}, Statut::reussi).find("\"statut\":\"sans_baisse\""), std::string::npos);
}

TEST(Usure, lesSautsDuModeleSontTrouves)
{
    const HistoriqueSimule h = simulerHistorique(modele("recalibree"), 11);
    const UsureBatterie u = analyserUsure(h.mesures).front();
    // The recalibree model with seed 11 places at least five steps; the analysis may miss or add
    // up to two of them.
    EXPECT_GE(h.sauts, 5U);
    EXPECT_NEAR(static_cast<double>(u.sauts), static_cast<double>(h.sauts), 2.0);
}

TEST(Usure, uneBatterieRemplacee)
{
    // Two ways to tell: the serial, or the design capacity without serial.
    const struct {
        const char* cas;
        std::string serieAvant;
        std::string serieApres;
        // Design capacity of the new battery. In the origine case both serials are empty, so this
        // change from the default 50,000,000 is the only sign of replacement.
        long long origineApres;
    } cas[] = {{"serie", "A1", "B2", 50'000'000}, {"origine", "", "", 60'000'000}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        std::vector<MesureUsure> mesures;
        for (int j = 0; j < 100; ++j) {
            // Old battery: 100 daily readings falling slowly from 70 %.
            mesures.push_back(mesure(janvier2026 + j * jour, 70.0 - j * 0.01, c.serieAvant));
        }
        // A new battery on 1 May, at 99 %, read for ten days.
        const std::int64_t mai = janvier2026 + 120 * jour;
        for (int j = 0; j < 10; ++j) {
            mesures.push_back(mesure(mai + j * jour, 99.0, c.serieApres, c.origineApres));
        }
        const std::vector<UsureBatterie> usures = analyserUsure(mesures);
        ASSERT_EQ(usures.size(), 1U);
        const UsureBatterie& u = usures.front();
        // The replacement date is the new battery's first reading. Only its ten readings remain in
        // the result.
        ASSERT_TRUE(u.remplaceeLe);
        EXPECT_EQ(*u.remplaceeLe, mai);
        EXPECT_EQ(u.mesures, 10U);
        EXPECT_FALSE(u.tendance);  // ten days of the new one
        EXPECT_NEAR(u.sante, 99.0, 0.01);
        // Ten daily readings span 9 days. The replacement line is printed before the health line.
        EXPECT_EQ(formaterUsure(usures),
                  "BAT0 : batterie remplacee le 1er mai 2026, les chiffres ne portent que sur la nouvelle\n"
                  "BAT0 : 99,0 % de la capacite d'origine, historique trop court pour une tendance (10 mesures "
                  "sur 9 jours, 100 cycles)\n");
    }
}

TEST(Usure, deuxBatteriesChacuneLaSienne)
{
    std::vector<MesureUsure> mesures;
    for (int j = 0; j < 5; ++j) {
        // Each day gives a BAT0 reading and an identical copy relabelled BAT1, interleaved in the
        // input.
        MesureUsure m = mesure(janvier2026 + j * jour, 90.0);
        mesures.push_back(m);
        m.batterie = "BAT1";
        m.serie = "Z9";  // another name: never a replacement of BAT0
        mesures.push_back(m);
    }
    // One result per battery name, in the order BAT0 then BAT1.
    const std::vector<UsureBatterie> usures = analyserUsure(mesures);
    ASSERT_EQ(usures.size(), 2U);
    EXPECT_EQ(usures[0].batterie, "BAT0");
    EXPECT_EQ(usures[1].batterie, "BAT1");
    EXPECT_FALSE(usures[0].remplaceeLe);
    EXPECT_FALSE(usures[1].remplaceeLe);
}

TEST(Usure, unHistoriqueDUneLigne)
{
    const LectureHistorique lecture =
        lireHistorique(std::string(entete) + "2026-12-13T15:04:05Z,BAT0,,uwh,49600000,57000000,212,87.0\n");
    ASSERT_EQ(lecture.defaut, DefautHistorique::aucun);
    const std::vector<UsureBatterie> usures = analyserUsure(lecture.mesures);
    ASSERT_EQ(usures.size(), 1U);
    EXPECT_FALSE(usures.front().tendance);
    // A single reading prints the singular "mesure" and no span, since one reading has no
    // duration.
    EXPECT_EQ(formaterUsure(usures),
              "BAT0 : 87,0 % de la capacite d'origine, historique trop court pour une tendance (1 mesure, 212 "
              "cycles)\n");
    const std::string json = usureJson(usures, Statut::reussi);
    EXPECT_NE(json.find("\"statut\":\"trop_court\""), std::string::npos);
    // Without a trend, the JSON loss is null and the status is trop_court.
    EXPECT_NE(json.find("\"perte_pct_par_an\":null"), std::string::npos);
}

TEST(Usure, troisMesuresSurMoinsDUnMoisNeFontPasDeTendance)
{
    std::vector<MesureUsure> mesures;
    // 29 daily readings span 28 days, less than a month, so there is no trend yet.
    for (int j = 0; j < 29; ++j) {
        mesures.push_back(mesure(janvier2026 + j * jour, 90.0 - j * 0.1));
    }
    EXPECT_FALSE(analyserUsure(mesures).front().tendance);
    // A 30th reading on day 31 stretches the span past a month, which is enough for a trend.
    mesures.push_back(mesure(janvier2026 + 31 * jour, 86.9));
    EXPECT_TRUE(analyserUsure(mesures).front().tendance);
    // A month of two readings is no trend either.
    EXPECT_FALSE(analyserUsure({mesure(janvier2026, 90.0), mesure(janvier2026 + 60 * jour, 89.0)}).front().tendance);
}

// A trend made by hand, for the texts.
UsureBatterie tendance(double sante, double perte, double demi)
{
    UsureBatterie u;
    u.batterie = "BAT0";
    u.origine = 57'000'000;
    // pleine is 87.2 % of origine (57,000,000 × 0.872 = 49,704,000), but sante is set on its own
    // by the caller.
    u.pleine = 49'704'000;
    u.cycles = 212;
    u.mesures = 142;
    u.debut = janvier2026;
    u.fin = janvier2026 + 335 * jour;  // 2 December 2026: eleven months
    u.sante = sante;
    u.tendance = true;
    u.perte = perte;
    u.perteMin = perte - demi;
    u.perteMax = perte + demi;
    return u;
}

TEST(Usure, textes)
{
    const std::int64_t mars2028 = 1'836'000'000;      // 2028-03-07
    const std::int64_t novembre2027 = 1'825'172'800;  // 2027-11-02
    const std::int64_t juillet2028 = 1'847'000'000;   // 2028-07-12
    UsureBatterie date = tendance(87.2, 4.1, 0.8);
    date.date80 = mars2028;
    date.date80Tot = novembre2027;
    date.date80Tard = juillet2028;
    // jamais keeps the central and earliest dates but drops the latest bound, which the text
    // renders as "peut-etre jamais".
    UsureBatterie jamais = date;
    jamais.date80Tard.reset();
    // A negative loss prints as "gagne" with its absolute value to one decimal, so −0.26 becomes
    // 0,3, and it gets no 80 % date.
    UsureBatterie gagne = tendance(91.04, -0.26, 0.5);
    // A loss of 0.01 % a year prints as 0,0 and is too slow to date.
    UsureBatterie lente = tendance(91.0, 0.01, 0.5);
    // Health already under 80 %: the second line says so instead of giving a date.
    UsureBatterie sous80 = tendance(79.5, 3.0, 0.4);
    // Without a design capacity, the text falls back to the full charge in mAh because enCharge
    // marks charge units: 3,204,700 prints as 3205 mAh. With no cycle count, the cycles part is
    // left out, and no second line follows.
    UsureBatterie sansOrigine = tendance(95.0, 2.5, 0.3);
    sansOrigine.origine.reset();
    sansOrigine.enCharge = true;
    sansOrigine.pleine = 3'204'700;
    sansOrigine.cycles.reset();
    // court has no trend: two readings 12 days apart give the "trop court" text, and 87.24 prints
    // as 87,2.
    UsureBatterie court = tendance(87.24, 0.0, 0.0);
    court.tendance = false;
    court.mesures = 2;
    court.fin = court.debut + 12 * jour;
    const struct {
        const UsureBatterie& usure;
        std::string texte;
    } cas[] = {
        {date,
         "BAT0 : 87,2 % de la capacite d'origine, perd 4,1 % par an a plus ou moins 0,8 % (142 mesures sur 11 mois, "
         "212 cycles)\n"
         "BAT0 : 80 % vers mars 2028 (entre novembre 2027 et juillet 2028) au rythme actuel\n"},
        {jamais,
         "BAT0 : 87,2 % de la capacite d'origine, perd 4,1 % par an a plus ou moins 0,8 % (142 mesures sur 11 mois, "
         "212 cycles)\n"
         "BAT0 : 80 % vers mars 2028 (pas avant novembre 2027, peut-etre jamais) au rythme actuel\n"},
        {gagne,
         "BAT0 : 91,0 % de la capacite d'origine, gagne 0,3 % par an a plus ou moins 0,5 % (142 mesures sur 11 mois, "
         "212 cycles)\n"
         "BAT0 : aucune baisse, pas de date pour 80 % au rythme actuel\n"},
        {lente,
         "BAT0 : 91,0 % de la capacite d'origine, perd 0,0 % par an a plus ou moins 0,5 % (142 mesures sur 11 mois, "
         "212 cycles)\n"
         "BAT0 : baisse trop lente pour dater les 80 % au rythme actuel\n"},
        {sous80,
         "BAT0 : 79,5 % de la capacite d'origine, perd 3,0 % par an a plus ou moins 0,4 % (142 mesures sur 11 mois, "
         "212 cycles)\n"
         "BAT0 : deja sous 80 % de la capacite d'origine\n"},
        {sansOrigine,
         "BAT0 : capacite d'origine inconnue, 3205 mAh a pleine charge, perd 2,5 % par an a plus ou moins 0,3 % (142 "
         "mesures sur 11 mois)\n"},
        {court,
         "BAT0 : 87,2 % de la capacite d'origine, historique trop court pour une tendance (2 mesures sur 12 jours, 212 "
         "cycles)\n"},
    };
    // Each case passes a single result and compares the whole output, whether one line or two.
    for (const auto& c : cas) {
        EXPECT_EQ(formaterUsure({c.usure}), c.texte);
    }
}

TEST(Usure, json)
{
    UsureBatterie u = tendance(87.2, 4.1, 0.8);
    u.serie = "A1";
    u.sauts = 3;
    u.date80 = 1'836'000'000;
    // This date prints as 2027-11-03. No latest bound is set, so the battery status becomes
    // date_sans_borne_tard.
    u.date80Tot = 1'825'200'000;
    const auto objet = nlohmann::json::parse(usureJson({u}, Statut::fichier));
    // The top-level status is Statut::fichier's numeric code, which the test expects to be 73.
    EXPECT_EQ(objet["statut"], 73);
    const auto& b = objet["batteries"].at(0);
    EXPECT_EQ(b["batterie"], "BAT0");
    EXPECT_EQ(b["serie"], "A1");
    EXPECT_EQ(b["unite"], "uwh");
    EXPECT_DOUBLE_EQ(b["sante_pct"].get<double>(), 87.2);
    EXPECT_DOUBLE_EQ(b["perte_pct_par_an"].get<double>(), 4.1);
    EXPECT_DOUBLE_EQ(b["perte_min_pct_par_an"].get<double>(), 4.1 - 0.8);
    EXPECT_DOUBLE_EQ(b["perte_max_pct_par_an"].get<double>(), 4.1 + 0.8);
    EXPECT_EQ(b["mesures"], 142);
    // jours is fin − debut in days, which is 335 here.
    EXPECT_DOUBLE_EQ(b["jours"].get<double>(), 335.0);
    EXPECT_EQ(b["cycles"], 212);
    EXPECT_EQ(b["sauts"], 3);
    EXPECT_EQ(b["date_80_pct"], "2028-03-07");
    EXPECT_EQ(b["date_80_pct_tot"], "2027-11-03");
    EXPECT_TRUE(b["date_80_pct_tard"].is_null());
    EXPECT_TRUE(b["remplacee_le"].is_null());
    EXPECT_EQ(b["statut"], "date_sans_borne_tard");
    EXPECT_EQ(b["reference"], "origine");
    // Without a design capacity: no health, paces of the first reading's capacity.
    u.origine.reset();
    const auto sans = nlohmann::json::parse(usureJson({u}, Statut::reussi))["batteries"].at(0);
    EXPECT_TRUE(sans["sante_pct"].is_null());
    EXPECT_TRUE(sans["origine"].is_null());
    // Without an origin, paces are measured against the first reading's capacity, and the status
    // turns to sans_origine.
    EXPECT_EQ(sans["reference"], "premiere_mesure");
    EXPECT_EQ(sans["statut"], "sans_origine");
}

TEST(Usure, moisEtJoursEnLettres)
{
    EXPECT_EQ(moisEnLettres(janvier2026), "janvier 2026");
    // 31 + 28 days after 1 January 2026 reaches 1 March.
    EXPECT_EQ(moisEnLettres(janvier2026 + 31 * jour + 28 * jour), "mars 2026");
    // Day 224 of 2026 falls in August; month names are written without accents.
    EXPECT_EQ(moisEnLettres(janvier2026 + 224 * jour), "aout 2026");
    // The first day of a month is written "1er".
    EXPECT_EQ(jourEnLettres(janvier2026), "1er janvier 2026");
    // One second before 2026 still belongs to 31 December 2025.
    EXPECT_EQ(jourEnLettres(janvier2026 - 1), "31 decembre 2025");
}

TEST(Usure, dateDes80PourCentEtSesBornes)
{
    // 90 % falling 5 % a year, sure to about 1 %: 80 % in about two years.
    std::vector<MesureUsure> mesures;
    for (int j = 0; j <= 365; ++j) {
        // Starts at 95 % and loses 5 % per 365.25 days, so after 365 days health is near 90 %,
        // with ±0.2 of sine noise.
        mesures.push_back(mesure(janvier2026 + j * jour, 95.0 - 5.0 * j / 365.25 + 0.2 * std::sin(j * 2.3)));
    }
    const UsureBatterie u = analyserUsure(mesures).front();
    ASSERT_TRUE(u.date80 && u.date80Tot && u.date80Tard);
    // The earliest date must come before the central one, and the central one before the latest.
    EXPECT_LT(*u.date80Tot, *u.date80);
    EXPECT_LT(*u.date80, *u.date80Tard);
    // Years from the last reading to date80 must equal (sante − 80) / perte, that is (90 − 80) / 5
    // = 2 years.
    const double ans = static_cast<double>(*u.date80 - u.fin) / (365.25 * jour);
    EXPECT_NEAR(ans, (u.sante - 80.0) / u.perte, 1e-3);
    EXPECT_NEAR(ans, 2.0, 0.1);
}

// The history's file format.

TEST(Historique, ligneEtRelecture)
{
    MesureUsure m;
    m.instant = 1'797'174'245;  // 2026-12-13T15:04:05Z
    m.batterie = "BAT0";
    m.serie = "12,\"3\n";  // a comma, a quote and a line feed from the system: one field all the same
    m.enCharge = true;
    m.pleine = 4'321'000;
    m.origine = 5'000'000;
    m.cycles = 212;
    // The comma, quote and newline in the serial each become an underscore, enCharge writes uah,
    // and the last field is pleine over origine in percent: 4,321,000 / 5,000,000 = 86.4.
    EXPECT_EQ(ligneHistorique(m), "2026-12-13T15:04:05Z,BAT0,12__3_,uah,4321000,5000000,212,86.4\n");
    MesureUsure inconnus = m;
    inconnus.serie.clear();
    inconnus.origine.reset();
    inconnus.cycles.reset();
    // Unknown serial, origin and cycles leave empty fields, and without an origin the health field
    // is empty too.
    EXPECT_EQ(ligneHistorique(inconnus), "2026-12-13T15:04:05Z,BAT0,,uah,4321000,,,\n");
    // Read back, with CR LF as Windows writes them.
    const LectureHistorique lecture =
        lireHistorique("horodatage_utc,batterie,serie,unite,pleine,origine,cycles,sante_pct\r\n" + ligneHistorique(m) +
                       ligneHistorique(inconnus).substr(0, ligneHistorique(inconnus).size() - 1) + "\r\n\r\n");
    ASSERT_EQ(lecture.defaut, DefautHistorique::aucun);
    ASSERT_EQ(lecture.mesures.size(), 2U);
    EXPECT_EQ(lecture.mesures[0].instant, m.instant);
    // Read back, the serial keeps its underscores; the replaced characters are not restored.
    EXPECT_EQ(lecture.mesures[0].serie, "12__3_");
    EXPECT_TRUE(lecture.mesures[0].enCharge);
    EXPECT_EQ(lecture.mesures[0].pleine, 4'321'000);
    EXPECT_EQ(lecture.mesures[0].origine, 5'000'000);
    EXPECT_EQ(lecture.mesures[0].cycles, 212);
    EXPECT_FALSE(lecture.mesures[1].origine);
    EXPECT_FALSE(lecture.mesures[1].cycles);
    EXPECT_EQ(enteteHistorique(), entete);
    // Saved by an editor that puts a byte-order mark first: the same history.
    const LectureHistorique marquee = lireHistorique("\xEF\xBB\xBF" + entete + ligneHistorique(m));
    ASSERT_EQ(marquee.defaut, DefautHistorique::aucun);
    ASSERT_EQ(marquee.mesures.size(), 1U);
    EXPECT_EQ(marquee.mesures[0].pleine, 4'321'000);
}

TEST(Historique, horodatages)
{
    EXPECT_EQ(horodatageUtc(0), "1970-01-01T00:00:00Z");
    // A leap day in a century year, 2000-02-29, must format correctly.
    EXPECT_EQ(horodatageUtc(951'782'400), "2000-02-29T00:00:00Z");
    for (const std::int64_t t :
         {std::int64_t{0}, std::int64_t{951'782'399}, std::int64_t{1'797'174'245}, std::int64_t{4'102'444'800}}) {
        // Each time written by horodatageUtc must read back to the same second, including the last
        // second of 28 February 2000.
        EXPECT_EQ(lireHorodatage(horodatageUtc(t)), t);
    }
    for (const char* faux :
         {"2026-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-13T24:00:00Z", "2026-12-13 15:04:05Z",
          "2026-12-13T15:04:05", "2026-12-13T15:04:05+01:00", "1969-12-31T23:59:59Z", "2026-12-1aT15:04:05Z", ""}) {
        // Rejected inputs: a 29 February in a non-leap year, month 13, hour 24, a space instead of
        // T, a missing or non-Z zone, a time before 1970, a letter among digits, and the empty
        // string.
        EXPECT_FALSE(lireHorodatage(faux)) << faux;
    }
}

TEST(Historique, lignesHostiles)
{
    const std::string bonne = "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212,87.0\n";
    const struct {
        std::string texte;
        DefautHistorique defaut;
        std::size_t ligne;
    } cas[] = {
        {"", DefautHistorique::vide, 0},
        {"horodatage,batterie\n" + bonne, DefautHistorique::pasUnHistorique, 1},
        {"instant_s,pourcentage\n1,80\n", DefautHistorique::pasUnHistorique, 1},  // a log, not a history
        {std::string(100'000, 'x'), DefautHistorique::pasUnHistorique, 1},
        {entete + bonne + std::string(5000, '9') + "\n" + bonne, DefautHistorique::ligneIllisible, 3},
        {entete + bonne + "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212\n", DefautHistorique::ligneIllisible,
         3},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212,87.0,x\n", DefautHistorique::ligneIllisible,
         2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212,nan\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,NaN,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,-5,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,0,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,1e9,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,99999999999999999999,57000000,212,87.0\n",
         DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,wh,49600000,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,,A1,uwh,49600000,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-02-30T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,-3,87.0\n", DefautHistorique::ligneIllisible, 2},
        {entete + "2026-12-13T15:04:05Z,BAT0,A1,uwh,49600000,57000000,212,inf\n", DefautHistorique::ligneIllisible, 2},
        {entete + bonne + "\"quoted\",\"csv\"\n", DefautHistorique::ligneIllisible, 3},
        {entete + bonne + std::string("\0\0\0", 3) + "\n", DefautHistorique::ligneIllisible, 3},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.substr(0, 120));
        const LectureHistorique lecture = lireHistorique(c.texte);
        EXPECT_EQ(lecture.defaut, c.defaut);
        // The line number must point at the first bad line, not the last one read.
        EXPECT_EQ(lecture.ligne, c.ligne);
    }
    // A file cut short keeps its last line; one of only the header has no
    // reading, which --usure says.
    EXPECT_EQ(lireHistorique(entete + bonne.substr(0, bonne.size() - 1)).mesures.size(), 1U);
    // A header alone is a valid history with no readings, so it has no fault.
    const LectureHistorique seul = lireHistorique(entete);
    EXPECT_EQ(seul.defaut, DefautHistorique::aucun);
    EXPECT_TRUE(seul.mesures.empty());
}

TEST(Historique, lecturesParMorceauxCommeDUnCoup)
{
    // The file comes in pieces of any size: a line cut anywhere reads the same.
    std::string texte = entete;
    for (int j = 0; j < 40; ++j) {
        texte += ligneHistorique(mesure(janvier2026 + j * jour, 90.0 - j * 0.05));
    }
    texte += "2026-12-13T15:04:05Z,BAT0,A1,uwh,x,57000000,212,87.0\n";
    // Chunk sizes of one byte, seven, 64 and the whole text all cut lines at different places.
    for (const std::size_t taille : {std::size_t{1}, std::size_t{7}, std::size_t{64}, texte.size()}) {
        LectureHistoriqueEnCours enCours;
        for (std::size_t debut = 0; debut < texte.size(); debut += taille) {
            // A false return ends the feeding early; finirLectureHistorique must give the same
            // result whatever the chunk size.
            if (!lireMorceauHistorique(enCours, std::string_view(texte).substr(debut, taille))) {
                break;
            }
        }
        const LectureHistorique lecture = finirLectureHistorique(enCours);
        EXPECT_EQ(lecture.mesures.size(), 40U) << taille;
        EXPECT_EQ(lecture.defaut, DefautHistorique::ligneIllisible);
        EXPECT_EQ(lecture.ligne, 42U);
    }
}

TEST(Historique, messagesAvecLeNumeroDeLigne)
{
    EXPECT_EQ(messageDefautHistorique("h.csv", DefautHistorique::ligneIllisible, 42),
              "Historique h.csv : la ligne 42 est illisible.");
    EXPECT_EQ(messageDefautHistorique("h.csv", DefautHistorique::pasUnHistorique, 1),
              "h.csv n'est pas un historique d'autonomie : sa ligne 1 n'en est pas l'en-tete.");
    EXPECT_EQ(messageDefautHistorique("h.csv", DefautHistorique::vide, 0),
              "h.csv n'est pas un historique d'autonomie : le fichier est vide.");
    EXPECT_EQ(messageDefautHistorique("h.csv", DefautHistorique::aucun, 0),
              "L'historique h.csv ne contient aucune mesure.");
    // EEXIST is the code used for a path that is not a regular file, such as /dev/null.
    EXPECT_EQ(messageHistoriqueImpossible("/dev/null", EEXIST),
              "Impossible d'ecrire l'historique /dev/null : ce n'est pas un fichier ordinaire.");
}

// Gives each test a fresh temporary directory made by mkdtemp and removed with rm -rf afterwards;
// lire returns a file's raw bytes.
class HistoriqueFichier : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string modele = ::testing::TempDir() + "historiqueXXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so on success modele is the new directory's path.
        // On failure dossier_ stays empty and SetUp fails.
        dossier_ = ::mkdtemp(modele.data()) != nullptr ? modele : std::string();
        ASSERT_FALSE(dossier_.empty());
    }
    void TearDown() override
    {
        const std::string commande = "rm -rf '" + dossier_ + "'";
        ASSERT_EQ(std::system(commande.c_str()), 0);
    }
    std::string lire(const std::string& chemin) const
    {
        // Binary mode keeps CR bytes and the byte-order mark, so comparisons are exact.
        std::ifstream f(chemin, std::ios::binary);
        std::stringstream texte;
        texte << f.rdbuf();
        return texte.str();
    }
    std::string dossier_;
};

TEST_F(HistoriqueFichier, creeAvecSonEnTetePuisAjoute)
{
    const std::string chemin = dossier_ + "/h.csv";
    const MesureUsure a = mesure(janvier2026, 90.0);
    const MesureUsure b = mesure(janvier2026 + jour, 89.9);
    // The first call creates the file with its header. The second appends readings in the given
    // order, a repeated reading included.
    ASSERT_EQ(ajouterHistorique(chemin, {a}), 0);
    ASSERT_EQ(ajouterHistorique(chemin, {b, a}), 0);
    EXPECT_EQ(lire(chemin), entete + ligneHistorique(a) + ligneHistorique(b) + ligneHistorique(a));
    // An empty file there gets its header too.
    const std::string vide = dossier_ + "/vide.csv";
    std::ofstream(vide).close();
    ASSERT_EQ(ajouterHistorique(vide, {a}), 0);
    EXPECT_EQ(lire(vide), entete + ligneHistorique(a));
    // One an editor saved with a byte-order mark first is still ours, and grows.
    const std::string marquee = dossier_ + "/marquee.csv";
    std::ofstream(marquee) << "\xEF\xBB\xBF" + entete + ligneHistorique(a);
    ASSERT_EQ(ajouterHistorique(marquee, {b}), 0);
    EXPECT_EQ(lire(marquee), "\xEF\xBB\xBF" + entete + ligneHistorique(a) + ligneHistorique(b));
    // Through a link, to the file it names.
    const std::string lien = dossier_ + "/lien.csv";
    // Appending through a symbolic link must grow the file it points to, not replace the link.
    ASSERT_EQ(::symlink(chemin.c_str(), lien.c_str()), 0);
    ASSERT_EQ(ajouterHistorique(lien, {b}), 0);
    EXPECT_EQ(lire(chemin), entete + ligneHistorique(a) + ligneHistorique(b) + ligneHistorique(a) + ligneHistorique(b));
    LectureHistorique lecture;
    // Reading through the link also sees all four readings.
    ASSERT_EQ(lireHistoriqueFichier(lien, lecture), 0);
    EXPECT_EQ(lecture.mesures.size(), 4U);
}

TEST_F(HistoriqueFichier, refuseCeQuiNEstPasUnHistorique)
{
    const std::string journal = dossier_ + "/journal.csv";
    const std::string contenu = "instant_s,pourcentage\n1,80\n";
    std::ofstream(journal) << contenu;
    const std::string entetePresque = dossier_ + "/presque.csv";
    // A header missing its last column and newline is not a history either.
    std::ofstream(entetePresque) << "horodatage_utc,batterie,serie,unite,pleine,origine,cycles";
    // Each path is paired with the errno ajouterHistorique returns: EILSEQ for text that is not a
    // history, EISDIR for a directory, EEXIST for a non-regular file, and ENOENT when the parent
    // directory is missing.
    const struct {
        std::string chemin;
        int erreur;
    } cas[] = {
        {journal, EILSEQ},
        {entetePresque, EILSEQ},
        {dossier_, EISDIR},
        {"/dev/null", EEXIST},
        {dossier_ + "/absent/h.csv", ENOENT},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ajouterHistorique(c.chemin, {mesure(janvier2026, 90.0)}), c.erreur) << c.chemin;
    }
    EXPECT_EQ(lire(journal), contenu);  // not a byte written
    LectureHistorique lecture;
    // lireHistoriqueFichier reports the same codes for a missing file and for a directory.
    EXPECT_EQ(lireHistoriqueFichier(dossier_ + "/absent.csv", lecture), ENOENT);
    EXPECT_EQ(lireHistoriqueFichier(dossier_, lecture), EISDIR);
}

TEST(Historique, mesuresDeLEtat)
{
    EtatAlimentation etat;
    FicheBatterie bat0;
    bat0.nom = "BAT0";
    bat0.serie = "S1";
    bat0.pleine = 49'600'000;
    bat0.origine = 57'000'000;
    bat0.cycles = 212;
    FicheBatterie sansPleine;  // nothing to follow
    sansPleine.nom = "BAT1";
    // A battery without a name is named by its position, batterie3 for the third, and enCharge
    // makes its unit uah.
    FicheBatterie sansNom;
    sansNom.enCharge = true;
    sansNom.pleine = 3'000'000;
    etat.batteries = {bat0, sansPleine, sansNom};
    const std::vector<MesureUsure> mesures = mesuresDe(etat, 1'797'174'245);
    // BAT1 has no full capacity, so only two readings come out.
    ASSERT_EQ(mesures.size(), 2U);
    // 49,600,000 / 57,000,000 gives 87.0 % to one decimal.
    EXPECT_EQ(ligneHistorique(mesures[0]), "2026-12-13T15:04:05Z,BAT0,S1,uwh,49600000,57000000,212,87.0\n");
    EXPECT_EQ(ligneHistorique(mesures[1]), "2026-12-13T15:04:05Z,batterie3,,uah,3000000,,,\n");
}

// The command line.

LigneDeCommande analyser(std::vector<std::string> arguments)
{
    // Prepends the program name as argv[0] and ends argv with a null pointer. The char pointers
    // point into arguments, which lives until the call returns.
    arguments.insert(arguments.begin(), "autonomie");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return analyserLigneDeCommande(static_cast<int>(arguments.size()), argv.data(), {4, 4});
}

TEST(UsureOptions, acceptees)
{
    const LigneDeCommande etat = analyser({"--etat", "--historique", "h.csv", "--json"});
    // An empty statut means the line was accepted and the program goes on to run.
    ASSERT_FALSE(etat.statut) << etat.erreur;
    EXPECT_EQ(etat.options.historique, "h.csv");
    const LigneDeCommande usure = analyser({"--usure", "h.csv", "--json", "--graphique", "u.svg"});
    ASSERT_FALSE(usure.statut) << usure.erreur;
    EXPECT_EQ(usure.options.usure, "h.csv");
    EXPECT_EQ(usure.options.graphique, "u.svg");
    EXPECT_TRUE(usure.options.json);
    // --h still asks for the help, as before --historique came.
    const LigneDeCommande aide = analyser({"--h"});
    ASSERT_EQ(aide.statut, Statut::reussi);
    EXPECT_NE(aide.sortie.find("      --historique CSV   avec --etat : ajouter une ligne par batterie a\n"
                               "                         l'historique CSV, pour suivre son usure\n"),
              std::string::npos);
    EXPECT_NE(aide.sortie.find("      --usure CSV        usure de chaque batterie d'apres un historique (voir\n"),
              std::string::npos);
}

TEST(UsureOptions, refusees)
{
    const std::string essayez = "Essayez 'autonomie --help'.\n";
    // Each refused combination comes with its exact message, always followed by the hint to run
    // --help. --graphique ./h.csv counts as the same file as h.csv.
    const struct {
        std::vector<std::string> arguments;
        std::string erreur;
    } cas[] = {
        {{"--historique", "h.csv"},
         "L'option --historique demande --etat : c'est --etat qui lit les batteries.\n" + essayez},
        {{"-d", "5", "--historique", "h.csv"},
         "L'option --historique demande --etat : c'est --etat qui lit les batteries.\n" + essayez},
        {{"--analyser", "j.csv", "--historique", "h.csv"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --historique.\n" + essayez},
        {{"--usure", "h.csv", "--journal", "j.csv"},
         "L'option --usure lit un historique deja ecrit : elle ne se combine pas avec --journal.\n" + essayez},
        {{"--usure", "h.csv", "--historique", "h2.csv"},
         "L'option --usure lit un historique deja ecrit : elle ne se combine pas avec --historique.\n" + essayez},
        {{"--usure", "h.csv", "--analyser", "j.csv"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --usure.\n" + essayez},
        {{"--usure", "h.csv", "--graphique", "./h.csv"},
         "L'option --graphique remplacerait l'historique : choisissez un autre fichier.\n" + essayez},
        {{"--etat", "--historique", "h.csv", "--metriques", "h.csv"},
         "L'option --metriques remplacerait l'historique : choisissez un autre fichier.\n" + essayez},
        {{"--etat", "--usure", "h.csv"},
         "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
    };
    for (const auto& c : cas) {
        const LigneDeCommande ligne = analyser(c.arguments);
        // Every refusal carries the usage status.
        EXPECT_EQ(ligne.statut, Statut::usage) << c.arguments.front();
        EXPECT_EQ(ligne.erreur, c.erreur);
    }
}

}  // namespace
