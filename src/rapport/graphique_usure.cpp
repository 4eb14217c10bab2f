// The wear chart (--usure --graphique): health over time, its line, the band
// of the slope's interval from today to 80 %, and the 80 % level. Its own
// small drawing: the log's chart draws seconds, this one months.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "rapport/graphique.h"
#include "rapport/svg.h"
#include "rapport/unites.h"
#include "rapport/usure.h"

namespace {

// Four colours, one per battery; dessinerUsure keeps at most this many batteries, so every index
// it passes stays in range.
constexpr std::array<const char*, 4> couleurs = {"#1f5fbf", "#d9480f", "#2b8a3e", "#862e9c"};

// Builds one SVG line element from two points in pixels; the caller supplies the stroke
// attributes, which are appended verbatim.
std::string ligne(double x1, double y1, double x2, double y2, const std::string& attributs)
{
    return "<line x1=\"" + nombre(x1) + "\" y1=\"" + nombre(y1) + "\" x2=\"" + nombre(x2) + "\" y2=\"" + nombre(y2) +
           "\" " + attributs + "/>\n";
}

// The grid and the frame, the time axis in days and the health axis in %.
std::string axes(const Echelle& ex, const Echelle& ey)
{
    // The grid goes first so that the frame, drawn next, lies over it.
    std::string svg = quadrillage(ey);
    svg += "<rect x=\"" + nombre(gauche) + "\" y=\"" + nombre(haut) + "\" width=\"" + nombre(droite - gauche) +
           "\" height=\"" + nombre(bas - haut) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
    svg += axeHorizontal(ex);
    return svg + axeVertical(ey, gauche, -1, "axe-sante", "#333333");
}

// The readings as dots, one per cell of two pixels at most, so that years
// of them keep the file small.
std::string points(const UsureBatterie& u, double decalage, const Echelle& ex, const Echelle& ey, const char* couleur,
                   std::size_t numero)
{
    std::string svg = "<g id=\"mesures-" + std::to_string(numero) + "\" fill=\"" + couleur + "\">\n";
    constexpr double cellule = 2.0;
    // The plot is cut into 2-pixel cells, and the +1 gives a reading exactly on the right or
    // bottom edge a cell of its own; a 600-pixel width gives 301 columns, and x = droite falls in
    // column 300.
    const auto colonnes = static_cast<std::size_t>((droite - gauche) / cellule) + 1;
    const auto rangees = static_cast<std::size_t>((bas - haut) / cellule) + 1;
    std::vector<bool> prises(colonnes * rangees, false);
    for (std::size_t i = 0; i < u.jours.size(); ++i) {
        const double x = ex.vers(u.jours[i] + decalage);
        const double y = ey.vers(u.valeurs[i]);
        // Written as a negation so that a NaN coordinate also fails and is skipped; this also
        // keeps the cell index inside the array.
        if (!(x >= gauche && x <= droite && y >= haut && y <= bas)) {
            continue;  // off the plot
        }
        // Row-major cell index; the first reading to land in a cell is drawn and later ones are
        // dropped, e.g. x = gauche+5, y = haut+3 gives column 2, row 1, place colonnes+2.
        const auto place = static_cast<std::size_t>((y - haut) / cellule) * colonnes +
                           static_cast<std::size_t>((x - gauche) / cellule);
        if (prises[place]) {
            continue;
        }
        prises[place] = true;
        // The group sets the fill, so each circle carries only its centre and radius; circles
        // share one text line.
        svg += "<circle cx=\"" + nombre(x) + "\" cy=\"" + nombre(y) + "\" r=\"1.5\"/>";
    }
    return svg + "\n</g>\n";
}

// The line, segment by segment, then on from today with its band to 80 %
// or the chart's end.
std::string droiteEtBande(const UsureBatterie& u, double decalage, double finJours, const Echelle& ex,
                          const Echelle& ey, const char* couleur, std::size_t numero)
{
    const PenteUsure& p = u.ajustement;
    std::string svg = "<g id=\"tendance-" + std::to_string(numero) + "\">\n";
    // Today is the last reading's day, so u.jours must not be empty.
    const double aujourdhui = u.jours.back();
    const double pmin = p.pente - p.demiLargeur;
    const double pmax = p.pente + p.demiLargeur;
    // The chart's end in this battery's own days; with decalage 30 and finJours 400, apres is 370.
    const double apres = finJours - decalage;
    // A triangle from today's health fanning out at the slope's low and high bounds; with sante
    // 90, pente -0.01 and demiLargeur 0.004 over 100 days, it ends between 88.6 and 89.4.
    svg += "<polygon fill=\"" + std::string(couleur) + "\" fill-opacity=\"0.15\" stroke=\"none\" points=\"" +
           nombre(ex.vers(aujourdhui + decalage)) + "," + nombre(ey.vers(u.sante)) + " " +
           nombre(ex.vers(apres + decalage)) + "," + nombre(ey.vers(u.sante + pmax * (apres - aujourdhui))) + " " +
           nombre(ex.vers(apres + decalage)) + "," + nombre(ey.vers(u.sante + pmin * (apres - aujourdhui))) + "\"/>\n";
    // Each level of the fit gets its own segment, drawn at the common slope between the first and
    // last readings tagged with it in p.segment.
    for (std::size_t s = 0; s < p.niveaux.size(); ++s) {
        const auto premier = std::find(p.segment.begin(), p.segment.end(), s) - p.segment.begin();
        // Turns the reverse iterator into a forward index; for segment {0,0,1,1,1} and s = 1 this
        // gives 5 - 0 - 1 = 4.
        const auto dernier = p.segment.rend() - std::find(p.segment.rbegin(), p.segment.rend(), s) - 1;
        const double t1 = u.jours[static_cast<std::size_t>(premier)];
        const double t2 = u.jours[static_cast<std::size_t>(dernier)];
        svg +=
            ligne(ex.vers(t1 + decalage), ey.vers(p.niveaux[s] + p.pente * t1), ex.vers(t2 + decalage),
                  ey.vers(p.niveaux[s] + p.pente * t2), "stroke=\"" + std::string(couleur) + "\" stroke-width=\"2\"");
    }
    // The dashed part starts at the current health, not at the fitted level, and runs at the
    // fitted slope.
    svg += ligne(ex.vers(aujourdhui + decalage), ey.vers(u.sante), ex.vers(apres + decalage),
                 ey.vers(u.sante + p.pente * (apres - aujourdhui)),
                 "stroke=\"" + std::string(couleur) + "\" stroke-width=\"2\" stroke-dasharray=\"6,4\"");
    return svg + "</g>\n";
}

}  // namespace

std::string dessinerUsure(const std::vector<UsureBatterie>& usuresToutes)
{
    // A chart of more batteries than colours would tell none apart.
    const std::vector<UsureBatterie> usures(
        usuresToutes.begin(),
        usuresToutes.begin() + static_cast<std::ptrdiff_t>(std::min(usuresToutes.size(), couleurs.size())));
    // debut becomes the earliest start of the kept batteries; it stays 0 only when there are none.
    std::int64_t debut = 0;
    // At least one day, so the axis has a span even when the only reading is on day 0.
    double finJours = 1.0;
    // Starting at 80 and 100 keeps the 80 % level and full health on the scale; readings outside
    // widen it.
    double bas80 = 80.0;
    double hautValeurs = 100.0;
    for (std::size_t b = 0; b < usures.size(); ++b) {
        debut = b == 0 ? usures[b].debut : std::min(debut, usures[b].debut);
    }
    for (const UsureBatterie& u : usures) {
        // Seconds to days: a battery that started 10 days after the earliest one (864000 s) is
        // shifted right by 10.
        const double decalage = static_cast<double>(u.debut - debut) / 86400.0;
        // A quarter more than the readings at least, for the line on from today.
        finJours = std::max(finJours, decalage + u.jours.back() * 1.25);
        // On to the 80 % date, when it is within five years of the last reading.
        if (u.date80Tard && static_cast<double>(*u.date80Tard - u.fin) < 5 * 365.25 * 86400.0) {
            finJours = std::max(finJours, static_cast<double>(*u.date80Tard - debut) / 86400.0);
        } else if (u.date80 && static_cast<double>(*u.date80 - u.fin) < 5 * 365.25 * 86400.0) {
            finJours = std::max(finJours, static_cast<double>(*u.date80 - debut) / 86400.0);
        }
        for (const double v : u.valeurs) {
            bas80 = std::min(bas80, v);
            hautValeurs = std::max(hautValeurs, v);
        }
    }
    // The y scale has two points of margin under the lowest reading and maps upward onto the page
    // from bas to haut.
    const Echelle ex{graduer(0.0, finJours, 8), gauche, droite};
    const Echelle ey{graduer(bas80 - 2.0, hautValeurs, 6), bas, haut};
    std::vector<ElementLegende> legende;
    for (std::size_t b = 0; b < usures.size(); ++b) {
        legende.push_back({couleurs.at(b), propre(usures[b].batterie), Trait::point});
    }
    // The trend entry appears only when at least one battery has a trend; the 80 % entry is always
    // there.
    if (std::any_of(usures.begin(), usures.end(), [](const UsureBatterie& u) { return u.tendance; })) {
        legende.push_back({"#555555", "Tendance et son intervalle a 95 %", Trait::bande});
    }
    legende.push_back({"#c92a2a", "80 % de la capacite d'origine", Trait::tirets});
    std::string svg = debutSvg("Usure des batteries", legende);
    svg += axes(ex, ey);
    svg += "<g id=\"niveau-80\">" +
           ligne(gauche, ey.vers(80.0), droite, ey.vers(80.0), "stroke=\"#c92a2a\" stroke-dasharray=\"4,3\"") +
           texteA(droite - 4, ey.vers(80.0) - 6, "80 %", StyleTexte{12.0, Ancre::fin, "#c92a2a"}) + "</g>\n";
    // A nested viewport matching the plot area, with overflow hidden, so that bands, lines and
    // dots are clipped at the frame.
    svg += "<svg x=\"" + nombre(gauche) + "\" y=\"" + nombre(haut) + "\" width=\"" + nombre(droite - gauche) +
           "\" height=\"" + nombre(bas - haut) + "\" viewBox=\"" + nombre(gauche) + " " + nombre(haut) + " " +
           nombre(droite - gauche) + " " + nombre(bas - haut) + "\" overflow=\"hidden\">\n";
    for (std::size_t b = 0; b < usures.size(); ++b) {
        const UsureBatterie& u = usures[b];
        const char* couleur = couleurs.at(b % couleurs.size());
        const double decalage = static_cast<double>(u.debut - debut) / 86400.0;
        // Band and line are drawn before the dots so the readings stay on top.
        if (u.tendance) {
            svg += droiteEtBande(u, decalage, finJours, ex, ey, couleur, b);
        }
        svg += points(u, decalage, ex, ey, couleur, b);
    }
    svg += "</svg>\n";
    // Names the earliest start date; without batteries the label ends in an empty date.
    svg += texteA(largeur / 2, bas + 45, "jours depuis le " + (usures.empty() ? std::string() : jourEnLettres(debut)),
                  StyleTexte{13.0, Ancre::milieu, "#000000"});
    svg += texteTourne(22, (haut + bas) / 2, -90, "% de la capacite d'origine",
                       StyleTexte{13.0, Ancre::milieu, "#000000"});
    return svg + "</svg>\n";
}
