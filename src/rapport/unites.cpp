// The formatting every report shares; each report's own texts are in its own file of rapport/.
#include "rapport/unites.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "batterie/grandeurs.h"

// Writes into a fixed 512-byte buffer with vsnprintf, so a longer text is cut to its first 511
// bytes instead of overflowing, and a negative return (an encoding error) gives an empty string.
std::string formater(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    char texte[512];
    std::va_list arguments;
    va_start(arguments, format);
    const int longueur = std::vsnprintf(texte, sizeof texte, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length it would have written, not what it wrote, so the min keeps the
    // copy inside the buffer: a 600-character result yields 511 bytes.
    return longueur < 0 ? std::string() : std::string(texte, std::min<std::size_t>(longueur, sizeof texte - 1));
}

std::string decimal(double valeur, int chiffres)
{
    std::string resultat = formater("%.*f", chiffres, valeur);
    // Only the point printf writes in the unchanged C locale is replaced: 7.849 with 2 decimals
    // gives "7.85", then "7,85".
    std::replace(resultat.begin(), resultat.end(), '.', ',');
    return resultat;
}

std::string entier(double valeur)
{
    // llround rounds halves away from zero: 2.5 gives "3" and -2.5 gives "-3".
    return std::to_string(std::llround(valeur));
}

std::string pourcentageOuInconnu(const std::optional<int>& pourcentage)
{
    return pourcentage ? std::to_string(*pourcentage) : std::string("?");
}

std::string propre(const std::string& texte)
{
    std::string resultat = texte;
    // Bytes below 0x20 and DEL become '?'; bytes from 0x80 on are kept, so UTF-8 text passes
    // through unchanged.
    std::replace_if(
        resultat.begin(), resultat.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '?');
    return resultat;
}

std::string utf8Lisible(std::string_view texte)
{
    std::string resultat;
    for (std::size_t i = 0; i < texte.size();) {
        const auto octet = [&texte](std::size_t j) { return static_cast<unsigned char>(texte[j]); };
        const unsigned char c = octet(i);
        // The sequence's length from its first byte: none for a byte that
        // starts none (a continuation, an overlong C0 or C1, past U+10FFFF).
        const std::size_t longueur = c < 0x80                 ? 1
                                     : c >= 0xC2 && c <= 0xDF ? 2
                                     : c >= 0xE0 && c <= 0xEF ? 3
                                     : c >= 0xF0 && c <= 0xF4 ? 4
                                                              : 0;
        // A sequence cut off by the end of the text is invalid; then only its first byte is
        // escaped, and each following byte is judged again as a possible start.
        bool valide = longueur > 0 && i + longueur <= texte.size();
        for (std::size_t k = 1; valide && k < longueur; ++k) {
            valide = (octet(i + k) & 0xC0) == 0x80;
        }
        if (valide && longueur >= 3) {
            // No overlong form, no surrogate, nothing past U+10FFFF.
            const unsigned char d = octet(i + 1);
            // The second byte bounds the range: after E0 it must be A0 or more, after ED at most
            // 9F, after F0 at least 90, after F4 at most 8F.
            valide = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d > 0x9F) && !(c == 0xF0 && d < 0x90) &&
                     !(c == 0xF4 && d > 0x8F);
        }
        if (!valide) {
            // Only the bad byte is escaped and the scan moves one byte on, so ASCII after a stray
            // byte is kept as it is.
            resultat += formater("\\x%02X", c);
            ++i;
            continue;
        }
        resultat.append(texte.substr(i, longueur));
        i += longueur;
    }
    return resultat;
}

std::string heuresMinutes(double secondes)
{
    // Negative durations count as zero, and rounding is done on whole minutes before the split, so
    // 3599 s gives 60 min, shown "1 h 00 min" and never "0 h 60 min".
    const long long minutes = std::llround(std::max(0.0, secondes) / 60.0);
    return formater("%lld h %02lld min", minutes / 60, minutes % 60);
}

std::string heuresMinutesSecondes(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    // 3725.4 s rounds to 3725: 3725 / 3600 = 1 h, 62 % 60 = 2 min, 5 s, giving "1 h 02 min 05 s".
    return formater("%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
}

std::string minutesSecondes(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    // The hour test is on the rounded seconds: 3599.6 s rounds to 3600 and takes the hour form, "1
    // h 00 min 00 s".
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
    // For charge, the mAh are rounded once from the µAh counter by milliDepuisMicro, never from an
    // already rounded Ah value.
    return enEnergie ? decimal(depuisMicro(valeur), 1) + " Wh" : entier(milliDepuisMicro(valeur)) + " mAh";
}

std::string debit(double valeur, bool enEnergie, int chiffresEnPlus)
{
    // Energy gets 1 decimal plus the extra ones, charge 2 plus them: with chiffresEnPlus 1, "7,85
    // W" or "0,523 A".
    return decimal(valeur, (enEnergie ? 1 : 2) + chiffresEnPlus) + (enEnergie ? " W" : " A");
}
