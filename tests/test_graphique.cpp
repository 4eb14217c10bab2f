#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "mesure/analyse.h"
#include "rapport/graphique.h"
#include "rapport/svg.h"
#include "support/jauge_simulee.h"

namespace {

TEST(Graphique, graduationsRondes)
{
    const struct {
        double min, max;
        int nombre;
        Graduation attendue;
    } cas[] = {
        {0, 10, 8, {0, 10, 2}},
        {50.9, 60, 6, {50, 60, 2}},
        {0, 24, 8, {0, 25, 5}},
        {0, 0.013, 6, {0, 0.015, 0.005}},
        {-3, 7, 5, {-4, 8, 2}},
        // A single value still makes an axis.
        {42, 42, 6, {41, 43, 0.5}},
        {0, 0, 8, {-1, 1, 0.5}},
    };
    for (const auto& c : cas) {
        const Graduation g = graduer(c.min, c.max, c.nombre);
        EXPECT_NEAR(g.debut, c.attendue.debut, 1e-12) << c.min << " " << c.max;
        EXPECT_NEAR(g.fin, c.attendue.fin, 1e-12) << c.min << " " << c.max;
        EXPECT_NEAR(g.pas, c.attendue.pas, 1e-12) << c.min << " " << c.max;
    }
    // Any range: it covers the values, in 1, 2 or 5 × 10^k, with no more
    // than about twice the steps asked.
    for (const double min : {-7.3, 0.0, 0.4, 11.0, 57.75, 1234.5, 86399.0}) {
        for (const double etendue : {1e-3, 0.7, 13.0, 999.0, 86399.0}) {
            const Graduation g = graduer(min, min + etendue, 6);
            EXPECT_LE(g.debut, min + g.pas * 1e-6);
            EXPECT_GE(g.fin, min + etendue - g.pas * 1e-6);
            const double mantisse = g.pas / std::pow(10.0, std::floor(std::log10(g.pas) + 1e-9));
            EXPECT_TRUE(std::abs(mantisse - 1) < 1e-9 || std::abs(mantisse - 2) < 1e-9 || std::abs(mantisse - 5) < 1e-9)
                << g.pas;
            EXPECT_LE((g.fin - g.debut) / g.pas, 14.0 + 1e-9);
        }
    }
}

// The chart of these readings, through the log's analysis.
std::string dessiner(std::vector<Releve> releves)
{
    const JournalLu journal = enJournal(releves);
    return dessinerGraphique(journal, analyserJournal(journal));
}

std::size_t compter(const std::string& texte, const std::string& motif)
{
    std::size_t n = 0;
    for (std::size_t i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + 1)) {
        ++n;
    }
    return n;
}

// Pairs of coordinates in the polyline of that id.
std::size_t pointsDe(const std::string& svg, const std::string& id)
{
    const std::size_t debut = svg.find("id=\"" + id + "\"");
    if (debut == std::string::npos) {
        return 0;
    }
    const std::size_t points = svg.find("points=\"", debut) + 8;
    return compter(svg.substr(points, svg.find('"', points) - points), ",");
}

// What every chart is: one SVG 1.1 document, every number a number.
void verifierDocument(const std::string& svg)
{
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0U);
    EXPECT_NE(svg.find("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\""), std::string::npos);
    EXPECT_EQ(compter(svg, "<svg "), 1U);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    EXPECT_EQ(compter(svg, "<g "), compter(svg, "</g>"));
    EXPECT_EQ(compter(svg, "<text "), compter(svg, "</text>"));
    for (const char* mauvais : {"nan", "inf", "NaN"}) {
        EXPECT_EQ(svg.find(mauvais), std::string::npos) << mauvais;
    }
    for (const char c : svg) {
        EXPECT_TRUE(c == '\n' || (c >= ' ' && c < 127)) << static_cast<int>(c);
    }
}

TEST(Graphique, uneDecharge)
{
    JaugeSimulee jauge;
    jauge.parSeconde = 15e6 / 3600;
    std::vector<Releve> releves;
    for (int t = 0; t <= 600; ++t) {
        releves.push_back(releveA(jauge, t));
    }
    const std::string svg = dessiner(releves);
    verifierDocument(svg);
    for (const char* partie :
         {"id=\"charge\"", "id=\"puissance\"", "id=\"droite\"", "id=\"fin\"", "id=\"axe-temps\"", "id=\"axe-charge\"",
          "id=\"axe-puissance\"", "Temps (min)", "Charge (% de la pleine charge)", "Puissance (W)", "Fin du journal"}) {
        EXPECT_NE(svg.find(partie), std::string::npos) << partie;
    }
    EXPECT_EQ(pointsDe(svg, "charge"), 601U);
}

TEST(Graphique, casLimites)
{
    JaugeSimulee jauge;
    const Releve un = releveA(jauge, 0);
    Releve sansCompteur = un;
    sansCompteur.energie.reset();
    const struct {
        const char* nom;
        std::vector<Releve> releves;
        std::size_t pointsDeCharge;
    } cas[] = {
        // One point is drawn as a dot: a segment of no length.
        {"unReleve", {un}, 2},
        {"tousEgaux", std::vector<Releve>(30, un), 30},
        {"sansCompteurs", std::vector<Releve>(5, sansCompteur), 5},
    };
    for (auto c : cas) {
        for (std::size_t i = 0; i < c.releves.size(); ++i) {
            c.releves[i].instant = static_cast<double>(i);
        }
        const std::string svg = dessiner(c.releves);
        SCOPED_TRACE(c.nom);
        verifierDocument(svg);
        EXPECT_EQ(pointsDe(svg, "charge"), c.pointsDeCharge);
        EXPECT_EQ(svg.find("id=\"puissance\""), std::string::npos);  // no change of the counter: no power
    }
}

TEST(Graphique, uneJourneeResteLegere)
{
    // 86,400 readings: the polyline keeps what half a pixel shows.
    JaugeSimulee jauge;
    jauge.depart = 50e6;
    jauge.parSeconde = 1.5e6 / 3600;
    jauge.periode = 8.0;
    std::vector<Releve> releves;
    for (int t = 0; t < 86400; ++t) {
        releves.push_back(releveA(jauge, t));
    }
    const std::string svg = dessiner(releves);
    verifierDocument(svg);
    EXPECT_NE(svg.find("Temps (h)"), std::string::npos);
    EXPECT_LT(pointsDe(svg, "charge"), 6000U);
    EXPECT_GT(pointsDe(svg, "charge"), 700U);
    EXPECT_LT(svg.size(), 400'000U);
}

TEST(Graphique, unJournalQuiClignoteResteBorneParSesPixels)
{
    // A gauge flickering between 50 and 51 % at every reading: each pixel
    // column keeps its first, lowest, highest and last points, so the chart
    // stays of the size of its pixels and still shows both values.
    std::vector<Releve> releves(300'000);
    for (std::size_t i = 0; i < releves.size(); ++i) {
        releves[i].instant = static_cast<double>(i);
        releves[i].pourcentage = 50 + static_cast<int>(i % 2);
    }
    const std::string svg = dessiner(releves);
    verifierDocument(svg);
    const std::size_t colonnes = 741;  // the plot's width in pixels, and its right edge
    EXPECT_LE(pointsDe(svg, "charge"), 4 * colonnes);
    EXPECT_GT(pointsDe(svg, "charge"), 2 * (colonnes - 1));
    EXPECT_LT(svg.size(), 100'000U);
}

}  // namespace

namespace {

bool utf8Valide(const std::string& texte)
{
    for (std::size_t i = 0; i < texte.size();) {
        const auto c = static_cast<unsigned char>(texte[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > texte.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(texte[i + k]) & 0xC0U) != 0x80U) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

// Each text of the header: its content and its box as the program estimates it.
std::vector<std::pair<std::string, Boite>> textesDeLEntete(const std::string& svg)
{
    std::vector<std::pair<std::string, Boite>> textes;
    const std::regex texte(
        R"re(<text x="([-\d.]+)" y="([-\d.]+)" font-size="([\d.]+)" text-anchor="(\w+)" fill="[^"]*" )re"
        R"re(textLength="([\d.]+)">([^<]*)</text>)re");
    for (std::sregex_iterator i(svg.begin(), svg.end(), texte), fin; i != fin; ++i) {
        const std::smatch& m = *i;
        const Ancre ancre = m[4] == "start" ? Ancre::debut : m[4] == "middle" ? Ancre::milieu : Ancre::fin;
        const StyleTexte style{std::stod(m[3]), ancre, "#000000"};
        const Boite b = boiteTexte(std::stod(m[1]), std::stod(m[2]), m[6], style);
        EXPECT_NEAR(b.x1 - b.x0, std::stod(m[5]), 0.01);
        textes.emplace_back(m[6], b);
    }
    return textes;
}

}  // namespace

// Whatever the title and the names (a path of hundreds of letters, a word
// longer than the page, letters of several bytes), the header stays above
// the frame and inside the page, its texts apart and valid UTF-8, and every
// legend item keeps a place.
TEST(Graphique, lEnteteTientDansLaPage)
{
    const std::string chemin = "/home/utilisateur/" + std::string(180, 'x') + "/journal.csv";
    std::string accents;
    for (int i = 0; i < 120; ++i) {
        accents += "\xC3\xA9\xE2\x82\xAC";  // é€
    }
    const struct {
        const char* nom;
        std::string titre;
        std::vector<std::string> legende;
        std::size_t lignesDuTitre;
    } cas[] = {
        {"court", "Decharge de la batterie", {"Charge (% de la pleine charge)", "Puissance (W)"}, 1},
        {"comparaison",
         "Difference : B consomme 1,50 W de moins que A (12,1 %), a plus ou moins 0,03 W (intervalle de confiance a "
         "95 %)",
         {"Charge de A : " + chemin, "Charge de B : " + chemin, "Puissance de A : 15,0 W", "Puissance de B : 13,5 W",
          "Droite ajustee"},
         2},
        {"sans virgule", std::string(40, 'm') + " " + std::string(300, 'i') + " fin", {chemin, chemin, chemin}, 2},
        {"un seul mot", std::string(500, 'W'), {accents, accents}, 1},
        {"accents", accents + " " + accents, {accents}, 2},
        // Names from the system: bytes that are not UTF-8, control characters.
        {"octets", "Titre \x01 \xff", {"b\xff\xfe.csv", std::string("a\x1b[2Jb\xc3", 8)}, 1},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        std::vector<ElementLegende> legende;
        for (const std::string& nom : c.legende) {
            legende.push_back({"#000000", nom, Trait::plein});
        }
        const std::string svg = debutSvg(c.titre, legende) + "</svg>\n";
        EXPECT_TRUE(utf8Valide(svg));
        EXPECT_TRUE(std::none_of(svg.begin(), svg.end(), [](char o) { return o != '\n' && o >= 0 && o < 0x20; }));
        const auto textes = textesDeLEntete(svg);
        ASSERT_EQ(textes.size(), c.lignesDuTitre + c.legende.size());
        for (std::size_t i = 0; i < textes.size(); ++i) {
            const auto& [contenu, b] = textes[i];
            EXPECT_TRUE(utf8Valide(contenu)) << contenu;
            EXPECT_GE(b.x0, 0.0) << contenu;
            EXPECT_LE(b.x1, largeur) << contenu;
            EXPECT_GE(b.y0, 0.0) << contenu;
            EXPECT_LT(b.y1, haut - 6) << contenu;  // clear of the top tick's label
            for (std::size_t j = i + 1; j < textes.size(); ++j) {
                EXPECT_FALSE(chevauchent(b, textes[j].second)) << contenu << " / " << textes[j].first;
            }
        }
    }
}

// Lines are cut between words, never before a unit or a sign; a text cut
// short keeps its two ends and its letters whole.
TEST(Graphique, lignesEtTextesRaccourcis)
{
    const std::vector<std::string> lignes =
        couperEnLignes("a plus ou moins 0,03 W (intervalle de confiance a 95 %)", 12,
                       largeurTexte("a plus ou moins 0,03 W (intervalle de", 12));
    EXPECT_EQ(lignes, (std::vector<std::string>{"a plus ou moins 0,03 W (intervalle de", "confiance a 95 %)"}));
    const std::string court = raccourcir("/un/chemin/tres/long/vers/le/journal.csv", 12, 150);
    EXPECT_LE(largeurTexte(court, 12), 150);
    EXPECT_EQ(court.rfind("/un", 0), 0U);
    EXPECT_TRUE(court.ends_with("journal.csv")) << court;
    EXPECT_NE(court.find("..."), std::string::npos);
    EXPECT_EQ(raccourcir("journal.csv", 12, 500), "journal.csv");
    const std::string accents = raccourcir("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 12, 40);
    EXPECT_TRUE(utf8Valide(accents)) << accents;
}
