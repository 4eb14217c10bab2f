// The formatting every report shares; each report's own texts are in its own file of rapport/.
#include "rapport/unites.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "batterie/grandeurs.h"

std::string formater(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    char texte[512];
    std::va_list arguments;
    va_start(arguments, format);
    const int longueur = std::vsnprintf(texte, sizeof texte, format, arguments);
    va_end(arguments);
    return longueur < 0 ? std::string() : std::string(texte, std::min<std::size_t>(longueur, sizeof texte - 1));
}

std::string decimal(double valeur, int chiffres)
{
    std::string resultat = formater("%.*f", chiffres, valeur);
    std::replace(resultat.begin(), resultat.end(), '.', ',');
    return resultat;
}

std::string entier(double valeur)
{
    return std::to_string(std::llround(valeur));
}

std::string pourcentageOuInconnu(const std::optional<int>& pourcentage)
{
    return pourcentage ? std::to_string(*pourcentage) : std::string("?");
}

std::string propre(const std::string& texte)
{
    std::string resultat = texte;
    std::replace_if(
        resultat.begin(), resultat.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '?');
    return resultat;
}

std::string heuresMinutes(double secondes)
{
    const long long minutes = std::llround(std::max(0.0, secondes) / 60.0);
    return formater("%lld h %02lld min", minutes / 60, minutes % 60);
}

std::string heuresMinutesSecondes(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    return formater("%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
}

std::string minutesSecondes(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    return s < 3600 ? formater("%lld min %02lld s", s / 60, s % 60) : heuresMinutesSecondes(secondes);
}

std::string quantite(double valeur, bool enEnergie, int chiffres)
{
    return decimal(valeur, chiffres) + (enEnergie ? " Wh" : " Ah");
}

std::string reserve(double valeur, bool enEnergie)
{
    return enEnergie ? decimal(valeur, 1) + " Wh" : entier(milliDepuisUnite(valeur)) + " mAh";
}

std::string reserveMicro(double valeur, bool enEnergie)
{
    return enEnergie ? decimal(depuisMicro(valeur), 1) + " Wh" : entier(milliDepuisMicro(valeur)) + " mAh";
}

std::string debit(double valeur, bool enEnergie, int chiffresEnPlus)
{
    return decimal(valeur, (enEnergie ? 1 : 2) + chiffresEnPlus) + (enEnergie ? " W" : " A");
}
