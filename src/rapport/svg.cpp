#include "rapport/svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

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

std::string echapper(const std::string& texte)
{
    std::string resultat;
    for (const char c : texte) {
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

std::string texteA(double x, double y, const std::string& contenu, const char* attributs)
{
    return "<text x=\"" + nombre(x) + "\" y=\"" + nombre(y) + "\" " + attributs + ">" + echapper(contenu) + "</text>\n";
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
    std::string texte = std::string("<g id=\"") + id + "\" stroke=\"" + couleur + "\" fill=\"" + couleur +
                        "\" font-size=\"12\" text-anchor=\"" + (cote < 0 ? "end" : "start") + "\">\n";
    const Graduation& g = e.graduation;
    const int pas = static_cast<int>(std::lround((g.fin - g.debut) / g.pas));
    for (int i = 0; i <= pas; ++i) {
        const double valeur = g.debut + i * g.pas;
        const double y = e.vers(valeur);
        texte += "<line x1=\"" + nombre(x) + "\" y1=\"" + nombre(y) + "\" x2=\"" + nombre(x + cote * 6.0) + "\" y2=\"" +
                 nombre(y) + "\"/>";
        texte += "<text stroke=\"none\" x=\"" + nombre(x + cote * 9.0) + "\" y=\"" + nombre(y + 4.0) + "\">" +
                 etiquette(valeur, g.pas) + "</text>\n";
    }
    return texte + "</g>\n";
}

std::string axeHorizontal(const Echelle& e)
{
    std::string texte =
        "<g id=\"axe-temps\" stroke=\"#333333\" fill=\"#333333\" font-size=\"12\" "
        "text-anchor=\"middle\">\n";
    const Graduation& g = e.graduation;
    const int pas = static_cast<int>(std::lround((g.fin - g.debut) / g.pas));
    for (int i = 0; i <= pas; ++i) {
        const double valeur = g.debut + i * g.pas;
        const double x = e.vers(valeur);
        texte += "<line x1=\"" + nombre(x) + "\" y1=\"" + nombre(bas) + "\" x2=\"" + nombre(x) + "\" y2=\"" +
                 nombre(bas + 6.0) + "\"/>";
        texte += "<text stroke=\"none\" x=\"" + nombre(x) + "\" y=\"" + nombre(bas + 20.0) + "\">" +
                 etiquette(valeur, g.pas) + "</text>\n";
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

// The document's start: its size, its title (as metadata and above the plot)
// on a white page.
std::string debutSvg(const std::string& titre)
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
    svg += texteA(largeur / 2, 28, titre, "font-size=\"16\" text-anchor=\"middle\" fill=\"#000000\"");
    return svg;
}
