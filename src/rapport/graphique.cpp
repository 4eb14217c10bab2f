#include "rapport/graphique.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "batterie/grandeurs.h"
#include "rapport/libelles.h"
#include "rapport/svg.h"

namespace {

constexpr const char* couleurCharge = "#1f5fbf";
constexpr const char* couleurPuissance = "#d9480f";
constexpr const char* couleurDroite = "#2b8a3e";
constexpr const char* couleurFin = "#555555";

// The power is smoothed over this many change points at least, and over
// this share of the log's span: the counter's steps make each change's own
// slope jump by a third and more.
constexpr std::size_t lissage = 4;
constexpr double partDeLEtendue = 1.0 / 50;

// The time axis's unit: seconds up to five minutes, minutes up to five hours, then hours.
struct UniteTemps {
    const char* nom;
    double secondes;
};

UniteTemps uniteTemps(double etendue)
{
    if (etendue <= 300.0) {
        return {"s", 1.0};
    }
    if (etendue <= 5 * secondesParHeure) {
        return {"min", 60.0};
    }
    return {"h", secondesParHeure};
}

// The power between change points, lissage of them and a share of the span
// apart, at their middle: W or A.
std::vector<Point2> puissances(const JournalLu& journal, const AnalyseJournal& a, double secondesParUnite)
{
    // QUIRK: a gauge holds its counter between stepped updates: the power is taken between change points only.
    std::vector<std::uint32_t> changements;
    for (std::size_t i = 1; i < a.decharge; ++i) {
        if (maintenantDe(journal, journal.releves[i]) != maintenantDe(journal, journal.releves[i - 1])) {
            changements.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<Point2> points;
    if (changements.size() < 2) {
        return points;
    }
    const std::size_t k = std::min(lissage, changements.size() - 1);
    const double fenetre = a.etendue * partDeLEtendue;
    std::size_t i = 0;
    for (std::size_t j = k; j < changements.size(); ++j) {
        // The latest start still k changes and the window before this one.
        while (i + 1 + k <= j &&
               journal.releves[changements[j]].instant - journal.releves[changements[i + 1]].instant >= fenetre) {
            ++i;
        }
        if (j - i < k || journal.releves[changements[j]].instant - journal.releves[changements[i]].instant < fenetre) {
            continue;
        }
        const ReleveJournal& avant = journal.releves[changements[i]];
        const ReleveJournal& apres = journal.releves[changements[j]];
        const double duree = apres.instant - avant.instant;
        if (duree <= 0.0) {
            continue;
        }
        points.push_back(
            Point2{(avant.instant + apres.instant) / 2.0 / secondesParUnite,
                   debitMoyen(maintenantDe(journal, avant) - maintenantDe(journal, apres), duree) * a.facteur});
    }
    return points;
}

// The grid, the frame, the time axis and the charge axis, with their names.
std::string cadre(const Echelle& ex, const Echelle& ey, const char* uniteDeTemps, const std::string& nomCharge,
                  const char* couleur)
{
    std::string svg = quadrillage(ey);
    svg += "<rect x=\"" + nombre(gauche) + "\" y=\"" + nombre(haut) + "\" width=\"" + nombre(droite - gauche) +
           "\" height=\"" + nombre(bas - haut) + "\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1\"/>\n";
    svg += axeHorizontal(ex);
    svg += axeVertical(ey, gauche, -1, "axe-charge", couleur);
    svg += texteA(largeur / 2, bas + 45, axeTemps(uniteDeTemps),
                  "font-size=\"13\" text-anchor=\"middle\" fill=\"#000000\"");
    svg += "<text font-size=\"13\" text-anchor=\"middle\" fill=\"" + std::string(couleur) +
           "\" transform=\"translate(22," + nombre((haut + bas) / 2) + ") rotate(-90)\">" + echapper(nomCharge) +
           "</text>\n";
    return svg;
}

// A fitted line, dashed, from a to b.
std::string ligneAjustee(const std::string& id, Point2 a, Point2 b, const Echelle& ex, const Echelle& ey,
                         const char* couleur)
{
    return "<line id=\"" + id + "\" x1=\"" + nombre(ex.vers(a.x)) + "\" y1=\"" + nombre(ey.vers(a.y)) + "\" x2=\"" +
           nombre(ex.vers(b.x)) + "\" y2=\"" + nombre(ey.vers(b.y)) + "\" stroke=\"" + couleur +
           "\" stroke-width=\"1.5\" stroke-dasharray=\"6,4\"/>\n";
}

}  // namespace

std::string dessinerGraphique(const JournalLu& journal, const AnalyseJournal& a)
{
    const std::vector<ReleveJournal>& releves = journal.releves;
    const double debutTemps = std::min(0.0, releves.empty() ? 0.0 : releves.front().instant);
    const double finTemps = releves.empty() ? 1.0 : std::max(releves.back().instant, debutTemps + 1e-3);
    const UniteTemps unite = uniteTemps(finTemps - debutTemps);

    // The charge: the counter over the full charge when the discharge gives both, else the gauge.
    const bool compteurs = a.unite != UniteJournal::aucune && a.pleineBrute > 0.0;
    std::vector<Point2> charge;
    charge.reserve(releves.size());
    for (const auto& r : releves) {
        if (compteurs && uniteDe(journal, r) == a.unite) {
            charge.push_back(Point2{r.instant / unite.secondes, 100.0 * maintenantDe(journal, r) / a.pleineBrute});
        } else if (!compteurs && r.pourcentage >= 0) {
            charge.push_back(Point2{r.instant / unite.secondes, static_cast<double>(r.pourcentage)});
        }
    }
    // The fitted line, in two pieces when the gauge recalibrated in between;
    // a drain that changed gets one per phase, each over its own stretch.
    std::vector<Point2> droiteAjustee;
    const auto morceaux = [&](const Droite& d, double debut, double fin) {
        const auto point = [&](double t) {
            return Point2{t / unite.secondes, 100.0 * surLaDroite(d, t) / a.pleineBrute};
        };
        if (d.instantSaut && *d.instantSaut > debut && *d.instantSaut < fin) {
            // Just before the jump, the first level still holds.
            const double avantSaut = std::nextafter(*d.instantSaut, debut);
            return std::vector<Point2>{point(debut), point(avantSaut), point(*d.instantSaut), point(fin)};
        }
        return std::vector<Point2>{point(debut), point(fin)};
    };
    const std::vector<Phase> phases =
        a.mesure.resultat && a.mesure.resultat->phases.size() > 1 ? a.mesure.resultat->phases : std::vector<Phase>();
    std::vector<std::vector<Point2>> lignesDesPhases;
    if (compteurs && !phases.empty()) {
        std::transform(phases.begin(), phases.end(), std::back_inserter(lignesDesPhases),
                       [&morceaux](const Phase& p) { return morceaux(p.droite, p.debut, p.fin); });
    } else if (compteurs && a.droite) {
        droiteAjustee = morceaux(*a.droite, a.droite->debut, a.droite->fin);
    }
    const std::vector<Point2> puissance =
        a.facteur > 0.0 ? puissances(journal, a, unite.secondes) : std::vector<Point2>();

    double chargeMin = 0.0;
    double chargeMax = 100.0;
    if (!charge.empty()) {
        chargeMin = chargeMax = charge.front().y;
        std::vector<const std::vector<Point2>*> series{&charge, &droiteAjustee};
        std::transform(lignesDesPhases.begin(), lignesDesPhases.end(), std::back_inserter(series),
                       [](const std::vector<Point2>& ligne) { return &ligne; });
        for (const auto* serie : series) {
            for (const auto& p : *serie) {
                chargeMin = std::min(chargeMin, p.y);
                chargeMax = std::max(chargeMax, p.y);
            }
        }
    }
    double puissanceMax = 0.0;
    for (const auto& p : puissance) {
        puissanceMax = std::max(puissanceMax, p.y);
    }
    const Echelle ex{graduer(debutTemps / unite.secondes, finTemps / unite.secondes, 8), gauche, droite};
    const Echelle ey{graduer(chargeMin, chargeMax, 6), bas, haut};
    const Echelle ep{graduer(0.0, puissanceMax > 0.0 ? puissanceMax : 1.0, 6), bas, haut};

    std::string svg = debutSvg(titreGraphique(a));

    // The legend, above the plot.
    double xLegende = gauche;
    const auto legende = [&svg, &xLegende](const char* couleur, const std::string& nom, bool tirets) {
        svg += "<line x1=\"" + nombre(xLegende) + "\" y1=\"50\" x2=\"" + nombre(xLegende + 24) +
               "\" y2=\"50\" stroke=\"" + couleur + "\" stroke-width=\"2\"" +
               (tirets ? " stroke-dasharray=\"6,4\"" : "") + "/>\n";
        svg += texteA(xLegende + 30, 54, nom, "font-size=\"12\" fill=\"#000000\"");
        xLegende += 40 + 7.0 * static_cast<double>(nom.size());
    };
    legende(couleurCharge, compteurs ? axeCharge() : axeJauge(), false);
    if (!puissance.empty()) {
        legende(couleurPuissance, axePuissance(a.enEnergie), false);
    }
    if (!droiteAjustee.empty() || !lignesDesPhases.empty()) {
        legende(couleurDroite, legendeDroite(), true);
    }

    svg += cadre(ex, ey, unite.nom, compteurs ? axeCharge() : axeJauge(), couleurCharge);
    if (!puissance.empty()) {
        svg += axeVertical(ep, droite, 1, "axe-puissance", couleurPuissance);
        svg += "<text font-size=\"13\" text-anchor=\"middle\" fill=\"" + std::string(couleurPuissance) +
               "\" transform=\"translate(" + nombre(largeur - 20) + "," + nombre((haut + bas) / 2) + ") rotate(90)\">" +
               echapper(axePuissance(a.enEnergie)) + "</text>\n";
    }

    // The end of the discharge: the stop, the threshold, the charger...
    const double xFin = ex.vers(a.instantFin / unite.secondes);
    svg += "<line id=\"fin\" x1=\"" + nombre(xFin) + "\" y1=\"" + nombre(haut) + "\" x2=\"" + nombre(xFin) +
           "\" y2=\"" + nombre(bas) + "\" stroke=\"" + couleurFin +
           "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"/>\n";
    // Its label on whichever side of it has room.
    const bool aGauche = xFin > (gauche + droite) / 2;
    svg += texteA(aGauche ? xFin - 4 : xFin + 4, haut + 14, etiquetteFin(a),
                  aGauche ? "font-size=\"12\" text-anchor=\"end\" fill=\"#333333\""
                          : "font-size=\"12\" text-anchor=\"start\" fill=\"#333333\"");

    for (std::size_t i = 0; i + 1 < droiteAjustee.size(); i += 2) {
        svg += ligneAjustee(i == 0 ? "droite" : "droite-apres-saut", droiteAjustee[i], droiteAjustee[i + 1], ex, ey,
                            couleurDroite);
    }
    for (std::size_t i = 0; i < lignesDesPhases.size(); ++i) {
        const std::vector<Point2>& ligne = lignesDesPhases[i];
        const std::string id = "phase-" + std::to_string(i + 1);
        for (std::size_t j = 0; j + 1 < ligne.size(); j += 2) {
            svg += ligneAjustee(id + (j == 0 ? "" : "-apres-saut"), ligne[j], ligne[j + 1], ex, ey, couleurDroite);
        }
        // Its power above its middle.
        const double x = ex.vers((ligne.front().x + ligne.back().x) / 2);
        const double y = ey.vers((ligne.front().y + ligne.back().y) / 2) - 8;
        const std::string style = "font-size=\"12\" text-anchor=\"middle\" fill=\"" + std::string(couleurDroite) + "\"";
        svg += texteA(x, y, etiquettePhase(i + 1, phases[i], a.enEnergie), style.c_str());
    }
    if (!puissance.empty()) {
        svg += polyligne(puissance, ex, ep, couleurPuissance, "puissance");
    }
    if (!charge.empty()) {
        svg += polyligne(charge, ex, ey, couleurCharge, "charge");
    }
    return svg + "</svg>\n";
}

std::string dessinerComparaison(const JournalLu& journalA, const AnalyseJournal& a, const JournalLu& journalB,
                                const AnalyseJournal& b, const Comparaison& comparaison)
{
    constexpr std::array<const char*, 2> couleurs = {"#1f5fbf", "#d9480f"};
    struct Serie {
        std::vector<Point2> charge;
        std::vector<Point2> droite;
    };
    // Each from its own first reading, its charge in % of its full charge.
    const auto serie = [](const JournalLu& journal, const AnalyseJournal& analyse) {
        Serie s;
        if (journal.releves.empty() || analyse.pleineBrute <= 0.0) {
            return s;
        }
        const double debut = journal.releves.front().instant;
        for (std::size_t i = 0; i < analyse.decharge && i < journal.releves.size(); ++i) {
            const ReleveJournal& r = journal.releves[i];
            if (uniteDe(journal, r) == analyse.unite) {
                s.charge.push_back(Point2{r.instant - debut, 100.0 * maintenantDe(journal, r) / analyse.pleineBrute});
            }
        }
        if (analyse.droite) {
            const Droite& d = *analyse.droite;
            for (const double t : {d.debut, d.fin}) {
                s.droite.push_back(Point2{t - debut, 100.0 * surLaDroite(d, t) / analyse.pleineBrute});
            }
        }
        return s;
    };
    std::array<Serie, 2> series = {serie(journalA, a), serie(journalB, b)};
    double fin = 1e-3;
    double chargeMin = 100.0;
    double chargeMax = 0.0;
    for (const Serie& s : series) {
        for (const auto* points : {&s.charge, &s.droite}) {
            for (const Point2& p : *points) {
                fin = std::max(fin, p.x);
                chargeMin = std::min(chargeMin, p.y);
                chargeMax = std::max(chargeMax, p.y);
            }
        }
    }
    if (chargeMin > chargeMax) {
        chargeMin = 0.0;
        chargeMax = 100.0;
    }
    const UniteTemps unite = uniteTemps(fin);
    for (Serie& s : series) {
        for (auto* points : {&s.charge, &s.droite}) {
            for (Point2& p : *points) {
                p.x /= unite.secondes;
            }
        }
    }
    const Echelle ex{graduer(0.0, fin / unite.secondes, 8), gauche, droite};
    const Echelle ey{graduer(chargeMin, chargeMax, 6), bas, haut};

    std::string svg = debutSvg(titreComparaison(comparaison));
    double xLegende = gauche;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string nom = legendeCote(i == 0 ? "A" : "B", i == 0 ? comparaison.a : comparaison.b);
        svg += "<line x1=\"" + nombre(xLegende) + "\" y1=\"50\" x2=\"" + nombre(xLegende + 24) +
               "\" y2=\"50\" stroke=\"" + couleurs[i] + "\" stroke-width=\"2\"/>\n";
        svg += texteA(xLegende + 30, 54, nom, "font-size=\"12\" fill=\"#000000\"");
        xLegende += 40 + 7.0 * static_cast<double>(nom.size());
    }
    svg += cadre(ex, ey, unite.nom, axeCharge(), "#000000");
    for (std::size_t i = 0; i < 2; ++i) {
        const Serie& s = series[i];
        if (s.droite.size() == 2) {
            svg += ligneAjustee(i == 0 ? "droite-a" : "droite-b", s.droite[0], s.droite[1], ex, ey, couleurs[i]);
        }
        if (!s.charge.empty()) {
            svg += polyligne(s.charge, ex, ey, couleurs[i], i == 0 ? "charge-a" : "charge-b");
        }
    }
    return svg + "</svg>\n";
}
