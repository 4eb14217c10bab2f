#pragma once

#include <string>
#include <vector>

// What every chart the program draws shares: the page and its frame, numbers
// and text as SVG writes them, the axes, a line of many points, and where
// the ticks fall.

// The page and the plot's frame, in pixels.
constexpr double largeur = 900.0;
constexpr double hauteur = 540.0;
constexpr double gauche = 80.0;
constexpr double droite = 820.0;
constexpr double haut = 80.0;
constexpr double bas = 470.0;

// An axis from about min to max in round steps (1, 2 or 5 × 10^k), about
// nombre of them: debut <= min and fin >= max are multiples of pas. An
// empty range is widened so that the axis still has a length.
struct Graduation {
    double debut = 0.0;
    double fin = 1.0;
    double pas = 1.0;
};

Graduation graduer(double min, double max, int nombre);

// A scale: from a value on its axis to a pixel.
struct Echelle {
    Graduation graduation;
    double pixelDebut;  // where graduation.debut falls
    double pixelFin;
    double vers(double valeur) const
    {
        return pixelDebut + (valeur - graduation.debut) / (graduation.fin - graduation.debut) * (pixelFin - pixelDebut);
    }
};

struct Point2 {
    double x;
    double y;
};

// A coordinate, to the hundredth of a pixel.
std::string nombre(double valeur);

// A tick's label: as many decimals as the step needs, with a decimal comma.
std::string etiquette(double valeur, double pas);

// Text with SVG's reserved characters written as entities.
std::string echapper(const std::string& texte);

// A text at x, y with its attributes.
std::string texteA(double x, double y, const std::string& contenu, const char* attributs);

// The points in pixels, at most four a pixel column: its first, lowest,
// highest and last, in their order, so that the line looks the same and the
// chart's size follows its pixels, not the log's readings (a million
// readings flickering between two percents). Of those, a point within half
// a pixel of the last kept adds nothing.
std::string polyligne(const std::vector<Point2>& points, const Echelle& ex, const Echelle& ey, const char* couleur,
                      const char* id);

// A vertical axis's ticks and labels, on the left (cote -1) or the right (+1).
std::string axeVertical(const Echelle& e, double x, int cote, const char* id, const char* couleur);

// The time axis's ticks and labels, under the plot.
std::string axeHorizontal(const Echelle& e);

// Light lines across the plot at each tick of the charge.
std::string quadrillage(const Echelle& e);

// The document's start: its size, its title (as metadata and above the plot)
// on a white page.
std::string debutSvg(const std::string& titre);
