#pragma once

#include <string>
#include <vector>

// What every chart the program draws shares: the page and its frame, numbers
// and text as SVG writes them, the axes, a line of many points, and where
// the ticks fall.

// The page and the plot's frame, in pixels. Above the frame, room for a
// title of two lines and a legend of two rows.
constexpr double largeur = 900.0;
constexpr double hauteur = 556.0;
constexpr double gauche = 80.0;
constexpr double droite = 820.0;
constexpr double haut = 96.0;
constexpr double bas = 486.0;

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

// A text from the system as XML takes it: control characters as '?', bytes
// that are not UTF-8 as \xFF.
std::string lisible(const std::string& texte);

// Text made readable, with SVG's reserved characters written as entities.
std::string echapper(const std::string& texte);

// How wide a text is drawn at taille pixels in DejaVu Sans, the charts'
// first font and wider than those after it: its advance widths for ASCII,
// a wide letter for anything else. Every text is written with this width
// as its textLength, so a viewer that honours it draws it exactly there.
double largeurTexte(const std::string& texte, double taille);

// The text cut in its middle, "..." in place of what was cut, to fit
// largeurMax (a path keeps its start and its file name); whole when it fits.
std::string raccourcir(const std::string& texte, double taille, double largeurMax);

enum class Ancre { debut, milieu, fin };

struct StyleTexte {
    double taille = 12.0;
    Ancre ancre = Ancre::debut;
    std::string couleur = "#000000";
};

// The box a text takes, for keeping labels apart: its width from
// largeurTexte, from a little above its capitals to below its descenders.
struct Boite {
    double x0;
    double y0;
    double x1;
    double y1;
};

Boite boiteTexte(double x, double y, const std::string& contenu, const StyleTexte& style);
bool chevauchent(const Boite& a, const Boite& b);

// A text at x, y (its baseline), with its width as textLength.
std::string texteA(double x, double y, const std::string& contenu, const StyleTexte& style);

// A text turned by angle degrees about x, y (an axis's name).
std::string texteTourne(double x, double y, double angle, const std::string& contenu, const StyleTexte& style);

// The text in lines of at most largeurMax, cut between words; a word wider
// than a line is a line of its own.
std::vector<std::string> couperEnLignes(const std::string& texte, double taille, double largeurMax);

// What a legend's sample shows: a line, a dashed line, a band with its
// line, or a dot.
enum class Trait { plein, tirets, bande, point };

struct ElementLegende {
    std::string couleur;
    std::string nom;
    Trait trait = Trait::plein;
};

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

// The document's start: its size, its title (as metadata and above the
// plot) and the legend on a white page. A title too wide for the page goes
// onto two lines, in a smaller size if it must, and is cut short only when
// even that is not enough; the legend's items flow onto two rows, their
// names cut short where they would leave the page.
std::string debutSvg(const std::string& titre, const std::vector<ElementLegende>& legende);
