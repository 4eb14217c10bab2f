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
constexpr const char* couleurVeille = "#868e96";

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

// Whether a hole lies between two instants (s).
bool uneVeilleEntre(const std::vector<Veille>& veilles, double debut, double fin)
{
    return std::any_of(veilles.begin(), veilles.end(), [&](const Veille& v) { return v.debut < fin && v.fin > debut; });
}

// The power between change points, lissage of them and a share of the span
// apart, at their middle: W or A; one curve for each stretch the machine was
// awake, none of its windows over a sleep, whose fall is no awake drain.
std::vector<std::vector<Point2>> puissances(const JournalLu& journal, const AnalyseJournal& a,
                                            const std::vector<Veille>& veilles, double secondesParUnite)
{
    // QUIRK: a gauge holds its counter between stepped updates: the power is taken between change points only.
    std::vector<std::uint32_t> changements;
    for (std::size_t i = 1; i < a.decharge; ++i) {
        if (maintenantDe(journal, journal.releves[i]) != maintenantDe(journal, journal.releves[i - 1])) {
            changements.push_back(static_cast<std::uint32_t>(i));
        }
    }
    std::vector<std::vector<Point2>> courbes(1);
    if (changements.size() < 2) {
        return {};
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
        if (duree <= 0.0 || uneVeilleEntre(veilles, avant.instant, apres.instant)) {
            continue;
        }
        const Point2 point{(avant.instant + apres.instant) / 2.0 / secondesParUnite,
                           debitMoyen(maintenantDe(journal, avant) - maintenantDe(journal, apres), duree) * a.facteur};
        if (!courbes.back().empty() &&
            uneVeilleEntre(veilles, courbes.back().back().x * secondesParUnite, point.x * secondesParUnite)) {
            courbes.emplace_back();
        }
        courbes.back().push_back(point);
    }
    std::erase_if(courbes, [](const std::vector<Point2>& c) { return c.empty(); });
    return courbes;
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
    svg += texteA(largeur / 2, bas + 45, axeTemps(uniteDeTemps), StyleTexte{13.0, Ancre::milieu, "#000000"});
    svg += texteTourne(22, (haut + bas) / 2, -90, nomCharge, StyleTexte{13.0, Ancre::milieu, couleur});
    return svg;
}

// The power axis on the right, with its name.
std::string axePuissanceADroite(const Echelle& ep, bool enEnergie, const char* couleur)
{
    return axeVertical(ep, droite, 1, "axe-puissance", couleur) + texteTourne(largeur - 20, (haut + bas) / 2, 90,
                                                                              axePuissance(enEnergie),
                                                                              StyleTexte{13.0, Ancre::milieu, couleur});
}

// A steady drain over a stretch, on the power axis: its level as a flat
// segment, its 95 % interval as a light band under it.
struct Palier {
    double debut;  // in the time axis's unit
    double fin;
    double valeur;  // W or A
    double min;
    double max;
};

std::string bandeDuPalier(const Palier& p, const Echelle& ex, const Echelle& ep, const char* couleur)
{
    const double x0 = ex.vers(p.debut);
    const double y0 = ep.vers(std::max(p.min, p.max));
    return "<rect x=\"" + nombre(x0) + "\" y=\"" + nombre(y0) + "\" width=\"" + nombre(ex.vers(p.fin) - x0) +
           "\" height=\"" + nombre(std::max(1.0, ep.vers(std::min(p.min, p.max)) - y0)) + "\" fill=\"" + couleur +
           "\" fill-opacity=\"0.18\" stroke=\"none\"/>\n";
}

std::string ligneDuPalier(const std::string& id, const Palier& p, const Echelle& ex, const Echelle& ep,
                          const char* couleur)
{
    return "<line id=\"" + id + "\" x1=\"" + nombre(ex.vers(p.debut)) + "\" y1=\"" + nombre(ep.vers(p.valeur)) +
           "\" x2=\"" + nombre(ex.vers(p.fin)) + "\" y2=\"" + nombre(ep.vers(p.valeur)) + "\" stroke=\"" + couleur +
           "\" stroke-width=\"3\"/>\n";
}

// A label inside the frame, at the first of the places offered that no
// label already placed takes nor comes close to, in the first of its forms
// that fits there; none when all are taken.
std::string placerEtiquette(std::vector<Boite>& occupees, const std::vector<Point2>& places,
                            const std::vector<std::string>& formes, const StyleTexte& style)
{
    constexpr double ecart = 6.0;  // between two labels, so that they read as two
    for (Point2 p : places) {
        for (const std::string& texte : formes) {
            const double l = largeurTexte(texte, style.taille);
            const double x = std::clamp(p.x, gauche + 2 + l / 2, droite - 2 - l / 2);
            const Boite b = boiteTexte(x, p.y, texte, style);
            const Boite autour{b.x0 - ecart, b.y0 - ecart / 2, b.x1 + ecart, b.y1 + ecart / 2};
            const bool dedans = b.x0 >= gauche && b.x1 <= droite && b.y0 >= haut + 1 && b.y1 <= bas - 1;
            if (dedans && std::none_of(occupees.begin(), occupees.end(),
                                       [&autour](const Boite& autre) { return chevauchent(autour, autre); })) {
                occupees.push_back(b);
                return texteA(x, p.y, texte, style);
            }
        }
    }
    return "";
}

// The fitted line as segments, each a pair of points (percent of full,
// over echelle): cut just before a recalibration's jump, and at each hole,
// where the line awake takes up again after the sleep.
std::vector<Point2> morceauxDeDroite(const Droite& d, double echelle, double secondesParUnite)
{
    std::vector<std::pair<double, double>> eveille;
    double debut = d.debut;
    for (const Reprise& r : d.reprises) {
        if (r.avant >= debut && r.instant <= d.fin) {
            eveille.emplace_back(debut, r.avant);
            debut = r.instant;
        }
    }
    eveille.emplace_back(debut, d.fin);
    const auto point = [&](double t) { return Point2{t / secondesParUnite, echelle * surLaDroite(d, t)}; };
    std::vector<Point2> morceaux;
    for (const auto& [de, a] : eveille) {
        if (d.instantSaut && *d.instantSaut > de && *d.instantSaut < a) {
            // Just before the jump, the first level still holds.
            morceaux.insert(morceaux.end(),
                            {point(de), point(std::nextafter(*d.instantSaut, de)), point(*d.instantSaut), point(a)});
        } else {
            morceaux.insert(morceaux.end(), {point(de), point(a)});
        }
    }
    return morceaux;
}

// A fitted line, dashed, from a to b.
std::string ligneAjustee(const std::string& id, Point2 a, Point2 b, const Echelle& ex, const Echelle& ey,
                         const char* couleur)
{
    return "<line id=\"" + id + "\" x1=\"" + nombre(ex.vers(a.x)) + "\" y1=\"" + nombre(ey.vers(a.y)) + "\" x2=\"" +
           nombre(ex.vers(b.x)) + "\" y2=\"" + nombre(ey.vers(b.y)) + "\" stroke=\"" + couleur +
           "\" stroke-width=\"4\" stroke-opacity=\"0.7\" stroke-dasharray=\"6,4\"/>\n";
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
    // a drain that changed is drawn by its phases on the power axis instead,
    // where they do not hide under the charge curve.
    std::vector<Point2> droiteAjustee;
    const std::vector<Phase> phases =
        a.mesure.resultat && a.mesure.resultat->phases.size() > 1 ? a.mesure.resultat->phases : std::vector<Phase>();
    if (compteurs && phases.empty() && a.droite) {
        droiteAjustee = morceauxDeDroite(*a.droite, 100.0 / a.pleineBrute, unite.secondes);
    } else if (!compteurs && a.mesure.pourcentage) {
        // The percent's own line, through its crossings.
        droiteAjustee = morceauxDeDroite(a.mesure.pourcentage->droite, 1.0, unite.secondes);
    }
    const std::vector<Veille>& veilles = veillesDe(a.mesure);
    const std::vector<std::vector<Point2>> puissance =
        a.facteur > 0.0 ? puissances(journal, a, veilles, unite.secondes) : std::vector<std::vector<Point2>>();
    // The measured drain on the power axis: each phase's, or the one mean's.
    std::vector<Palier> paliers;
    if (compteurs && !phases.empty()) {
        std::transform(phases.begin(), phases.end(), std::back_inserter(paliers), [&unite](const Phase& p) {
            return Palier{p.debut / unite.secondes, p.fin / unite.secondes, p.puissance, p.puissanceMin,
                          p.puissanceMax};
        });
    } else if (compteurs && a.droite && a.mesure.resultat) {
        const ResultatPrecis& r = *a.mesure.resultat;
        paliers.push_back(Palier{a.droite->debut / unite.secondes, a.droite->fin / unite.secondes, r.puissance,
                                 r.puissanceMin, r.puissanceMax});
    }
    // And each sleep's, over its hole, where it is known: the percent alone
    // tells no power without a full capacity.
    std::vector<Palier> paliersDeVeille;
    for (const Veille& v : veilles) {
        if (v.chiffree) {
            paliersDeVeille.push_back(
                Palier{v.debut / unite.secondes, v.fin / unite.secondes, v.puissance, v.puissanceMin, v.puissanceMax});
        }
    }

    double chargeMin = 0.0;
    double chargeMax = 100.0;
    if (!charge.empty()) {
        chargeMin = chargeMax = charge.front().y;
        for (const auto* serie : {&charge, &droiteAjustee}) {
            for (const auto& p : *serie) {
                chargeMin = std::min(chargeMin, p.y);
                chargeMax = std::max(chargeMax, p.y);
            }
        }
    }
    double puissanceMax = 0.0;
    for (const auto& courbe : puissance) {
        for (const auto& p : courbe) {
            puissanceMax = std::max(puissanceMax, p.y);
        }
    }
    for (const auto* liste : {&paliers, &paliersDeVeille}) {
        for (const Palier& p : *liste) {
            puissanceMax = std::max({puissanceMax, p.valeur, p.max});
        }
    }
    const bool axeDePuissance = !puissance.empty() || !paliers.empty() || !paliersDeVeille.empty();
    const Echelle ex{graduer(debutTemps / unite.secondes, finTemps / unite.secondes, 8), gauche, droite};
    const Echelle ey{graduer(chargeMin, chargeMax, 6), bas, haut};
    const Echelle ep{graduer(0.0, puissanceMax > 0.0 ? puissanceMax : 1.0, 6), bas, haut};

    // The legend names what is drawn, and nothing else.
    std::vector<ElementLegende> legende{{couleurCharge, compteurs ? axeCharge() : axeJauge(), Trait::plein}};
    if (!puissance.empty()) {
        legende.push_back({couleurPuissance, axePuissance(a.enEnergie), Trait::plein});
    }
    if (!paliers.empty()) {
        legende.push_back({couleurDroite, legendePaliers(!phases.empty(), a.enEnergie), Trait::bande});
    }
    if (!droiteAjustee.empty()) {
        legende.push_back({couleurDroite, legendeDroite(), Trait::tirets});
    }
    if (!veilles.empty()) {
        legende.push_back({couleurVeille, legendeVeille(a.enEnergie, !paliersDeVeille.empty()), Trait::bande});
    }
    std::string svg = debutSvg(titreGraphique(a), legende);

    svg += cadre(ex, ey, unite.nom, compteurs ? axeCharge() : axeJauge(), couleurCharge);
    // Where the machine slept: a light band the height of the frame.
    for (std::size_t i = 0; i < veilles.size(); ++i) {
        const double x0 = ex.vers(veilles[i].debut / unite.secondes);
        const double x1 = ex.vers(veilles[i].fin / unite.secondes);
        svg += "<rect id=\"veille-" + std::to_string(i + 1) + "\" x=\"" + nombre(x0) + "\" y=\"" + nombre(haut) +
               "\" width=\"" + nombre(std::max(x1 - x0, 1.0)) + "\" height=\"" + nombre(bas - haut) + "\" fill=\"" +
               couleurVeille + "\" fill-opacity=\"0.15\"/>\n";
    }
    if (axeDePuissance) {
        svg += axePuissanceADroite(ep, a.enEnergie, couleurPuissance);
    }
    for (const Palier& p : paliers) {
        svg += bandeDuPalier(p, ex, ep, couleurDroite);
    }
    for (const Palier& p : paliersDeVeille) {
        svg += bandeDuPalier(p, ex, ep, couleurVeille);
    }
    // Where one phase ends and the next begins, where no sleep shows it already.
    for (std::size_t i = 1; i < phases.size(); ++i) {
        if (uneVeilleEntre(veilles, phases[i - 1].fin, phases[i].debut)) {
            continue;
        }
        const double x = ex.vers((phases[i - 1].fin + phases[i].debut) / 2 / unite.secondes);
        svg += "<line id=\"limite-" + std::to_string(i) + "\" x1=\"" + nombre(x) + "\" y1=\"" + nombre(haut) +
               "\" x2=\"" + nombre(x) + "\" y2=\"" + nombre(bas) + "\" stroke=\"" + couleurDroite +
               "\" stroke-width=\"1\" stroke-opacity=\"0.6\"/>\n";
    }

    // The end of the discharge: the stop, the threshold, the charger...
    const double xFin = ex.vers(a.instantFin / unite.secondes);
    svg += "<line id=\"fin\" x1=\"" + nombre(xFin) + "\" y1=\"" + nombre(haut) + "\" x2=\"" + nombre(xFin) +
           "\" y2=\"" + nombre(bas) + "\" stroke=\"" + couleurFin +
           "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"/>\n";
    // Its label on whichever side of it has room, then the phases' around it.
    std::vector<Boite> occupees;
    const bool aGauche = xFin > (gauche + droite) / 2;
    const StyleTexte styleFin{12.0, aGauche ? Ancre::fin : Ancre::debut, "#333333"};
    const std::string texteFin = etiquetteFin(a);
    const double xTexteFin = aGauche ? std::max(xFin - 4, gauche + 2 + largeurTexte(texteFin, 12.0))
                                     : std::min(xFin + 4, droite - 2 - largeurTexte(texteFin, 12.0));
    svg += texteA(xTexteFin, haut + 14, texteFin, styleFin);
    occupees.push_back(boiteTexte(xTexteFin, haut + 14, texteFin, styleFin));

    for (std::size_t i = 0; i < puissance.size(); ++i) {
        const std::string id = i == 0 ? "puissance" : "puissance-" + std::to_string(i + 1);
        svg += polyligne(puissance[i], ex, ep, couleurPuissance, id.c_str());
    }
    for (std::size_t i = 0; i < paliersDeVeille.size(); ++i) {
        svg += ligneDuPalier("puissance-veille-" + std::to_string(i + 1), paliersDeVeille[i], ex, ep, couleurVeille);
    }
    const StyleTexte stylePhase{12.0, Ancre::milieu, couleurDroite};
    for (std::size_t i = 0; i < paliers.size(); ++i) {
        const Palier& p = paliers[i];
        svg += ligneDuPalier(phases.empty() ? "moyenne" : "phase-" + std::to_string(i + 1), p, ex, ep, couleurDroite);
        if (phases.empty()) {
            continue;  // the title says the mean
        }
        // Its power above its band, else under it, else in a free row.
        const double x = ex.vers((p.debut + p.fin) / 2);
        std::vector<Point2> places{{x, ep.vers(std::max(p.max, p.valeur)) - 6},
                                   {x, ep.vers(std::min(p.min, p.valeur)) + 16}};
        for (int rangee = 0; haut + 30 + 16 * rangee < bas; ++rangee) {
            places.push_back({x, haut + 30 + 16 * rangee});
        }
        // In full, or as its number and power where a narrow phase has no room for more.
        svg += placerEtiquette(
            occupees, places,
            {etiquettePhase(i + 1, phases[i], a.enEnergie), etiquettePhaseCourte(i + 1, phases[i], a.enEnergie)},
            stylePhase);
    }
    // Wider than the charge curve and under it, so that it shows on both
    // sides of the curve it follows closely, and never hides a reading.
    for (std::size_t i = 0; i + 1 < droiteAjustee.size(); i += 2) {
        // The piece after a jump starts where the one before ends.
        const bool apresSaut = i > 0 && droiteAjustee[i].x - droiteAjustee[i - 1].x < 1e-9 * (1.0 + droiteAjustee[i].x);
        svg += ligneAjustee(i == 0      ? std::string("droite")
                            : apresSaut ? std::string("droite-apres-saut")
                                        : "droite-" + std::to_string(i / 2 + 1),
                            droiteAjustee[i], droiteAjustee[i + 1], ex, ey, couleurDroite);
    }
    // The readings last, over everything else.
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
    // Each run's measured drain over its own discharge, on the power axis.
    const std::array<const CoteCompare*, 2> cotes = {&comparaison.a, &comparaison.b};
    std::array<Palier, 2> paliers{};
    double puissanceMax = 0.0;
    for (std::size_t i = 0; i < 2; ++i) {
        const ResultatPrecis& m = cotes.at(i)->mesure;
        paliers.at(i) = Palier{0.0, cotes.at(i)->duree / unite.secondes, m.puissance, m.puissanceMin, m.puissanceMax};
        puissanceMax = std::max({puissanceMax, m.puissance, m.puissanceMax});
    }
    const Echelle ex{graduer(0.0, fin / unite.secondes, 8), gauche, droite};
    const Echelle ey{graduer(chargeMin, chargeMax, 6), bas, haut};
    const Echelle ep{graduer(0.0, puissanceMax > 0.0 ? puissanceMax : 1.0, 6), bas, haut};

    std::vector<ElementLegende> legende;
    for (std::size_t i = 0; i < 2; ++i) {
        legende.push_back({couleurs.at(i), legendeChargeCote(i == 0 ? "A" : "B", *cotes.at(i)), Trait::plein});
    }
    for (std::size_t i = 0; i < 2; ++i) {
        legende.push_back({couleurs.at(i), legendeCote(i == 0 ? "A" : "B", *cotes.at(i)), Trait::bande});
    }
    if (!series[0].droite.empty() || !series[1].droite.empty()) {
        legende.push_back({couleurFin, legendeDroite(), Trait::tirets});
    }
    std::string svg = debutSvg(titreComparaison(comparaison), legende);
    svg += cadre(ex, ey, unite.nom, axeCharge(), "#000000");
    svg += axePuissanceADroite(ep, comparaison.enEnergie, "#000000");
    // The powers first, then each line under its charge curve, the readings last.
    for (std::size_t i = 0; i < 2; ++i) {
        svg += bandeDuPalier(paliers.at(i), ex, ep, couleurs.at(i));
        svg += ligneDuPalier(i == 0 ? "puissance-a" : "puissance-b", paliers.at(i), ex, ep, couleurs.at(i));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const Serie& s = series.at(i);
        if (s.droite.size() == 2) {
            svg += ligneAjustee(i == 0 ? "droite-a" : "droite-b", s.droite[0], s.droite[1], ex, ey, couleurs.at(i));
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!series.at(i).charge.empty()) {
            svg += polyligne(series.at(i).charge, ex, ey, couleurs.at(i), i == 0 ? "charge-a" : "charge-b");
        }
    }
    return svg + "</svg>\n";
}
