#include "rapport/svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rapport/unites.h"

Graduation graduer(double min, double max, int nombre)
{
    if (!std::isfinite(min) || !std::isfinite(max)) {
        return {};
    }
    if (max - min < 1e-9 * std::max(1.0, std::abs(max))) {
        // A single value: an axis of some length around it.
        const double marge = std::max(1.0, std::abs(max) * 0.01);
        min -= marge;
        max += marge;
    }
    const double brut = (max - min) / std::max(1, nombre);
    const double puissance = std::pow(10.0, std::floor(std::log10(brut)));
    constexpr std::array<double, 4> multiples = {1.0, 2.0, 5.0, 10.0};
    const double pas = puissance * *std::find_if(multiples.begin(), multiples.end() - 1, [&](double multiple) {
                           return puissance * multiple >= brut * (1 - 1e-9);
                       });
    return {std::floor(min / pas + 1e-9) * pas, std::ceil(max / pas - 1e-9) * pas, pas};
}

std::string nombre(double valeur)
{
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.2f", valeur);
    return texte;
}

// A tick's label: as many decimals as the step needs, with a decimal comma.
std::string etiquette(double valeur, double pas)
{
    const int decimales = pas >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(pas) - 1e-9));
    char texte[32];
    std::snprintf(texte, sizeof texte, "%.*f", decimales, valeur);
    std::string resultat = texte;
    std::replace(resultat.begin(), resultat.end(), '.', ',');
    return resultat == "-0" ? "0" : resultat;
}

std::string lisible(const std::string& texte)
{
    return utf8Lisible(propre(texte));
}

std::string echapper(const std::string& texte)
{
    std::string resultat;
    for (const char c : lisible(texte)) {
        switch (c) {
            case '&':
                resultat += "&amp;";
                break;
            case '<':
                resultat += "&lt;";
                break;
            case '>':
                resultat += "&gt;";
                break;
            default:
                resultat += c;
        }
    }
    return resultat;
}

namespace {

// DejaVu Sans's advance widths, in thousandths of the size, from ' ' to '~'.
constexpr std::array<short, 95> avances = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 711, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  593, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 393, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};

// A letter outside ASCII: as wide as the widest Latin capitals; a byte that
// continues a UTF-8 sequence adds nothing.
constexpr double avanceAutre = 1000.0;

bool continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

double avance(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) {
        return avances.at(u - 0x20U);
    }
    return continuation(c) ? 0.0 : avanceAutre;
}

// Above the baseline, a little more than the capitals; below, the descenders.
constexpr double montee = 0.80;
constexpr double descente = 0.25;

const char* nomAncre(Ancre ancre)
{
    switch (ancre) {
        case Ancre::milieu:
            return "middle";
        case Ancre::fin:
            return "end";
        case Ancre::debut:
            break;
    }
    return "start";
}

std::string attributsTexte(const std::string& contenu, const StyleTexte& style)
{
    return "font-size=\"" + nombre(style.taille) + "\" text-anchor=\"" + nomAncre(style.ancre) + "\" fill=\"" +
           style.couleur + "\" textLength=\"" + nombre(largeurTexte(lisible(contenu), style.taille)) + "\"";
}

}  // namespace

double largeurTexte(const std::string& texte, double taille)
{
    const double milliemes =
        std::accumulate(texte.begin(), texte.end(), 0.0, [](double somme, char c) { return somme + avance(c); });
    return milliemes * taille / 1000.0;
}

std::string raccourcir(const std::string& texte, double taille, double largeurMax)
{
    if (largeurTexte(texte, taille) <= largeurMax) {
        return texte;
    }
    // Keep as much of the end as of the start, cut between whole letters.
    std::size_t debut = 0;
    std::size_t fin = texte.size();
    std::string meilleur = "...";
    while (debut < fin) {
        std::size_t d = debut + 1;
        while (d < fin && continuation(texte[d])) {
            ++d;
        }
        std::size_t f = fin - 1;
        while (f > d && continuation(texte[f])) {
            --f;
        }
        const std::string essai = texte.substr(0, d) + "..." + texte.substr(f);
        if (largeurTexte(essai, taille) > largeurMax) {
            break;
        }
        meilleur = essai;
        debut = d;
        fin = f;
    }
    return meilleur;
}

Boite boiteTexte(double x, double y, const std::string& contenu, const StyleTexte& style)
{
    const double l = largeurTexte(contenu, style.taille);
    const double x0 = style.ancre == Ancre::debut ? x : style.ancre == Ancre::milieu ? x - l / 2 : x - l;
    return {x0, y - montee * style.taille, x0 + l, y + descente * style.taille};
}

bool chevauchent(const Boite& a, const Boite& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string texteA(double x, double y, const std::string& contenu, const StyleTexte& style)
{
    return "<text x=\"" + nombre(x) + "\" y=\"" + nombre(y) + "\" " + attributsTexte(contenu, style) + ">" +
           echapper(contenu) + "</text>\n";
}

std::string texteTourne(double x, double y, double angle, const std::string& contenu, const StyleTexte& style)
{
    return "<text " + attributsTexte(contenu, style) + " transform=\"translate(" + nombre(x) + "," + nombre(y) +
           ") rotate(" + nombre(angle) + ")\">" + echapper(contenu) + "</text>\n";
}

std::vector<std::string> couperEnLignes(const std::string& texte, double taille, double largeurMax)
{
    // The words a line may begin with: a unit, a sign or a short word stays
    // with the one before it ("95 %", "0,2 W", "B :").
    std::vector<std::string> mots;
    for (std::size_t debut = 0; debut <= texte.size();) {
        std::size_t fin = texte.find(' ', debut);
        fin = fin == std::string::npos ? texte.size() : fin;
        const std::string mot = texte.substr(debut, fin - debut);
        if (!mots.empty() && mot.size() < 3 && mot.rfind('(', 0) != 0) {
            mots.back() += " " + mot;
        } else {
            mots.push_back(mot);
        }
        debut = fin + 1;
    }
    std::vector<std::string> lignes;
    std::string ligne;
    for (const std::string& mot : mots) {
        std::string essai = ligne;
        essai += ligne.empty() ? "" : " ";
        essai += mot;
        if (!ligne.empty() && largeurTexte(essai, taille) > largeurMax) {
            lignes.push_back(ligne);
            ligne = mot;
        } else {
            ligne = essai;
        }
    }
    lignes.push_back(ligne);
    return lignes;
}

// The points in pixels, at most four a pixel column: its first, lowest,
// highest and last, in their order, so that the line looks the same and the
// chart's size follows its pixels, not the log's readings (a million
// readings flickering between two percents). Of those, a point within half
// a pixel of the last kept adds nothing.
std::string polyligne(const std::vector<Point2>& points, const Echelle& ex, const Echelle& ey, const char* couleur,
                      const char* id)
{
    std::string texte = std::string("<polyline id=\"") + id + "\" fill=\"none\" stroke=\"" + couleur +
                        "\" stroke-width=\"2\" stroke-linejoin=\"round\" points=\"";
    std::vector<Point2> pixels;
    for (std::size_t debut = 0; debut < points.size();) {
        const double colonne = std::floor(ex.vers(points[debut].x));
        std::size_t plusBas = debut;
        std::size_t plusHaut = debut;
        std::size_t fin = debut + 1;
        for (; fin < points.size() && std::floor(ex.vers(points[fin].x)) == colonne; ++fin) {
            plusBas = points[fin].y < points[plusBas].y ? fin : plusBas;
            plusHaut = points[fin].y > points[plusHaut].y ? fin : plusHaut;
        }
        std::array<std::size_t, 4> gardes = {debut, plusBas, plusHaut, fin - 1};
        std::sort(gardes.begin(), gardes.end());
        for (std::size_t k = 0; k < gardes.size(); ++k) {
            if (k == 0 || gardes[k] != gardes[k - 1]) {
                pixels.push_back(Point2{ex.vers(points[gardes[k]].x), ey.vers(points[gardes[k]].y)});
            }
        }
        debut = fin;
    }
    std::optional<Point2> dernier;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Point2& p = pixels[i];
        if (dernier && i + 1 < pixels.size() && std::abs(p.x - dernier->x) < 0.5 && std::abs(p.y - dernier->y) < 0.5) {
            continue;
        }
        texte += nombre(p.x) + "," + nombre(p.y) + " ";
        dernier = p;
    }
    if (points.size() == 1) {
        texte += nombre(dernier->x) + "," + nombre(dernier->y);  // a segment of no length still shows its caps
    }
    texte += "\" stroke-linecap=\"round\"/>\n";
    return texte;
}

// A vertical axis's ticks and labels, on the left (cote -1) or the right (+1).
std::string axeVertical(const Echelle& e, double x, int cote, const char* id, const char* couleur)
{
    std::string texte = std::string("<g id=\"") + id + "\" stroke=\"" + couleur + "\">\n";
    const StyleTexte style{12.0, cote < 0 ? Ancre::fin : Ancre::debut, couleur};
    const Graduation& g = e.graduation;
    const int pas = static_cast<int>(std::lround((g.fin - g.debut) / g.pas));
    for (int i = 0; i <= pas; ++i) {
        const double valeur = g.debut + i * g.pas;
        const double y = e.vers(valeur);
        texte += "<line x1=\"" + nombre(x) + "\" y1=\"" + nombre(y) + "\" x2=\"" + nombre(x + cote * 6.0) + "\" y2=\"" +
                 nombre(y) + "\"/>";
        texte += texteA(x + cote * 9.0, y + 4.0, etiquette(valeur, g.pas), style);
    }
    return texte + "</g>\n";
}

std::string axeHorizontal(const Echelle& e)
{
    std::string texte = "<g id=\"axe-temps\" stroke=\"#333333\">\n";
    const StyleTexte style{12.0, Ancre::milieu, "#333333"};
    const Graduation& g = e.graduation;
    const int pas = static_cast<int>(std::lround((g.fin - g.debut) / g.pas));
    for (int i = 0; i <= pas; ++i) {
        const double valeur = g.debut + i * g.pas;
        const double x = e.vers(valeur);
        texte += "<line x1=\"" + nombre(x) + "\" y1=\"" + nombre(bas) + "\" x2=\"" + nombre(x) + "\" y2=\"" +
                 nombre(bas + 6.0) + "\"/>";
        texte += texteA(x, bas + 20.0, etiquette(valeur, g.pas), style);
    }
    return texte + "</g>\n";
}

// Light lines across the plot at each tick of the charge.
std::string quadrillage(const Echelle& e)
{
    std::string texte = "<g stroke=\"#e6e6e6\" stroke-width=\"1\">\n";
    const Graduation& g = e.graduation;
    const int pas = static_cast<int>(std::lround((g.fin - g.debut) / g.pas));
    for (int i = 0; i <= pas; ++i) {
        const double y = e.vers(g.debut + i * g.pas);
        texte += "<line x1=\"" + nombre(gauche) + "\" y1=\"" + nombre(y) + "\" x2=\"" + nombre(droite) + "\" y2=\"" +
                 nombre(y) + "\"/>\n";
    }
    return texte + "</g>\n";
}

namespace {

// The header: the title's lines, then the legend's rows, above the frame.
constexpr double margeEntete = 10.0;
constexpr double tailleTitre = 16.0;
constexpr double tailleTitreMin = 11.0;
constexpr double tailleLegende = 12.0;
constexpr double echantillon = 24.0;  // a legend's sample, before its name
constexpr double ecartLegende = 16.0;

// The title in two lines after one of its commas, the two as even as can
// be; none when no comma leaves two lines that fit.
std::vector<std::string> couperApresUneVirgule(const std::string& titre, double taille, double place)
{
    std::vector<std::string> meilleures;
    double plusLongue = place;
    for (std::size_t i = titre.find(", "); i != std::string::npos; i = titre.find(", ", i + 1)) {
        const std::string premiere = titre.substr(0, i + 1);
        const std::string seconde = titre.substr(i + 2);
        const double l = std::max(largeurTexte(premiere, taille), largeurTexte(seconde, taille));
        if (l <= plusLongue) {
            plusLongue = l;
            meilleures = {premiere, seconde};
        }
    }
    return meilleures;
}

// The title in at most two lines, as large as that allows.
std::pair<std::vector<std::string>, double> lignesDuTitre(const std::string& titre)
{
    const double place = largeur - 2 * margeEntete;
    if (largeurTexte(titre, tailleTitre) > place) {
        if (std::vector<std::string> lignes = couperApresUneVirgule(titre, tailleTitre, place); !lignes.empty()) {
            return {lignes, tailleTitre};
        }
    }
    for (int moins = 0; tailleTitre - moins >= tailleTitreMin; ++moins) {
        const double taille = tailleTitre - moins;
        std::vector<std::string> lignes = couperEnLignes(titre, taille, place);
        if (lignes.size() <= 2 && std::all_of(lignes.begin(), lignes.end(),
                                              [&](const std::string& l) { return largeurTexte(l, taille) <= place; })) {
            return {lignes, taille};
        }
    }
    // Too long even so: the first line as it comes, the rest cut short.
    std::vector<std::string> lignes = couperEnLignes(titre, tailleTitreMin, place);
    std::string reste;
    for (std::size_t i = 1; i < lignes.size(); ++i) {
        reste += (i > 1 ? " " : "") + lignes[i];
    }
    if (reste.empty()) {
        return {{raccourcir(lignes.front(), tailleTitreMin, place)}, tailleTitreMin};
    }
    return {{raccourcir(lignes.front(), tailleTitreMin, place), raccourcir(reste, tailleTitreMin, place)},
            tailleTitreMin};
}

constexpr double finLegende = largeur - margeEntete;

// Where each legend item goes: its row, its x, its name as it fits.
struct Place {
    int rangee;
    double x;
    std::string nom;
};

// The items in two rows at most, each name cut to plafond at the most;
// fewer places than items when they do not fit.
std::vector<Place> disposerLegende(const std::vector<ElementLegende>& legende, double plafond)
{
    std::vector<Place> places;
    int rangee = 0;
    double x = gauche;
    for (const ElementLegende& e : legende) {
        const std::string nom = raccourcir(e.nom, tailleLegende, plafond - echantillon - 6);
        const double l = echantillon + 6 + largeurTexte(nom, tailleLegende);
        if (x > gauche && x + l > finLegende) {
            ++rangee;
            x = gauche;
        }
        if (rangee > 1 || x + l > finLegende) {
            break;
        }
        places.push_back({rangee, x, nom});
        x += l + ecartLegende;
    }
    return places;
}

std::string echantillonLegende(const ElementLegende& e, double x, double y)
{
    const std::string debut = "<line x1=\"" + nombre(x) + "\" y1=\"" + nombre(y) + "\" x2=\"" +
                              nombre(x + echantillon) + "\" y2=\"" + nombre(y) + "\" stroke=\"" + e.couleur + "\"";
    switch (e.trait) {
        case Trait::tirets:
            return debut + " stroke-width=\"2\" stroke-dasharray=\"6,4\"/>\n";
        case Trait::bande:
            return "<rect x=\"" + nombre(x) + "\" y=\"" + nombre(y - 5) + "\" width=\"" + nombre(echantillon) +
                   "\" height=\"10\" fill=\"" + e.couleur + "\" fill-opacity=\"0.2\"/>\n" + debut +
                   " stroke-width=\"3\"/>\n";
        case Trait::point:
            return "<circle cx=\"" + nombre(x + echantillon / 2) + "\" cy=\"" + nombre(y) + "\" r=\"3\" fill=\"" +
                   e.couleur + "\"/>\n";
        case Trait::plein:
            break;
    }
    return debut + " stroke-width=\"2\"/>\n";
}

}  // namespace

// The document's start: its size, its title (as metadata and above the
// plot) and the legend on a white page.
std::string debutSvg(const std::string& titre, const std::vector<ElementLegende>& legende)
{
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
        nombre(largeur) + "\" height=\"" + nombre(hauteur) + "\" viewBox=\"0 0 " + nombre(largeur) + " " +
        nombre(hauteur) + "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    svg += "<title>" + echapper(titre) + "</title>\n";
    svg += "<rect x=\"0\" y=\"0\" width=\"" + nombre(largeur) + "\" height=\"" + nombre(hauteur) +
           "\" fill=\"#ffffff\"/>\n";
    const auto [lignes, taille] = lignesDuTitre(lisible(titre));
    double y = lignes.size() == 1 ? 28.0 : 22.0;
    svg += "<g id=\"titre\">\n";
    for (const std::string& ligne : lignes) {
        svg += texteA(largeur / 2, y, ligne, StyleTexte{taille, Ancre::milieu, "#000000"});
        y += taille + 3.0;
    }
    svg += "</g>\n";

    // The legend's rows, from the frame's left edge to the page's margin;
    // names cut short, the longest first, until every item has its place.
    const double pasRangee = 17.0;
    const double yLegende = y + 4.0 + (lignes.size() == 1 ? 2.0 : 0.0);
    std::vector<ElementLegende> lisibles = legende;
    for (ElementLegende& e : lisibles) {
        e.nom = lisible(e.nom);
    }
    double plafond = finLegende - gauche;
    std::vector<Place> places = disposerLegende(lisibles, plafond);
    while (places.size() < lisibles.size() && plafond > 40.0) {
        plafond -= 10.0;
        places = disposerLegende(lisibles, plafond);
    }
    svg += "<g id=\"legende\">\n";
    for (std::size_t i = 0; i < places.size(); ++i) {
        const double yRangee = yLegende + pasRangee * static_cast<double>(places[i].rangee);
        svg += echantillonLegende(lisibles[i], places[i].x, yRangee - 4);
        svg += texteA(places[i].x + echantillon + 6, yRangee, places[i].nom,
                      StyleTexte{tailleLegende, Ancre::debut, "#000000"});
    }
    return svg + "</g>\n";
}
