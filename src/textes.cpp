/*
 * Builds the French text the program prints: prompts, progress and result lines, the battery
 * sheet, the drain, analysis and comparison reports, the help, and error messages. Nearly every
 * number goes through formater, which prints into a 512-byte buffer, then through decimal, which
 * swaps printf's point for a comma, or through entier, which rounds to a whole number. A flag
 * carried with each result picks between two units, energy or charge. The overload quantite(bool,
 * double) reads micro-units, while quantite(double, bool) reads Wh or Ah. lignesPhases serves both
 * formaterDecharge and formaterAnalyse, titreComparaison cuts its line out of
 * formaterComparaison's text, and command-line errors end with the shared essayez hint.
 */
#include "textes.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "batteries.h"

namespace {

// printf into a string, so that the compiler checks every format.
std::string formater(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formater(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    char texte[512];
    std::va_list arguments;
    va_start(arguments, format);
    const int longueur = std::vsnprintf(texte, sizeof texte, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole output would need, so a text longer than 511 bytes is
    // cut to what fits. An encoding error (a negative return) gives an empty string.
    return longueur < 0 ? std::string() : std::string(texte, std::min<std::size_t>(longueur, sizeof texte - 1));
}

// With a decimal comma, as French writes it; the C locale is never changed,
// so printf's point is the one to replace.
std::string decimal(double valeur, int chiffres)
{
    // decimal(3.14159, 2) prints "3.14" and returns "3,14"; negative values keep their sign.
    std::string resultat = formater("%.*f", chiffres, valeur);
    std::replace(resultat.begin(), resultat.end(), '.', ',');
    return resultat;
}

std::string entier(double valeur)
{
    // Rounds half away from zero, as llround does: 2.5 gives "3" and -2.5 gives "-3".
    return std::to_string(std::llround(valeur));
}

// The power (or current) as the block's first line words it.
std::string puissance(const ResultatPrecis& r)
{
    // One decimal in watts, two in amperes: 12.345 W gives "12,3 W" and 1.234 A gives "1,23 A".
    return decimal(r.puissance, r.enEnergie ? 1 : 2) + (r.enEnergie ? " W" : " A");
}

// A string from the system, shown as it is but for control characters,
// which could drive the terminal.
std::string propre(const std::string& texte)
{
    std::string resultat = texte;
    // Each byte below 0x20, and DEL, becomes '?'. The cast keeps bytes from 0x80 up, so multibyte
    // UTF-8 passes unchanged. No newline can remain inside the result.
    std::replace_if(
        resultat.begin(), resultat.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; },
        '?');
    return resultat;
}

// µWh in Wh, µAh in whole mAh.
std::string quantite(bool enCharge, double valeur)
{
    // The value is in micro-units: 2500000 µAh gives "2500 mAh", and 45300000 µWh gives "45,3 Wh".
    return enCharge ? entier(valeur / 1000.0) + " mAh" : decimal(valeur / 1e6, 1) + " Wh";
}

std::string motStatut(EtatCharge statut)
{
    // inconnu, and any value outside the enum, yields an empty string; ficheBatterie never asks
    // for inconnu.
    switch (statut) {
        case EtatCharge::decharge:
            return "en decharge";
        case EtatCharge::charge:
            return "en charge";
        case EtatCharge::pleine:
            return "pleine";
        case EtatCharge::enAttente:
            return "en attente (branchee, ne se charge pas)";
        case EtatCharge::inconnu:
            break;
    }
    return {};
}

std::string ficheBatterie(const FicheBatterie& f)
{
    // A field's line is written only when the field is known, in the fixed order below. A battery
    // that reports little gives a short sheet, and one that reports nothing gives an empty one.
    std::string texte;
    const auto ligne = [&texte](const char* nom, const std::string& valeur) {
        texte += std::string(nom) + " : " + valeur + "\n";
    };
    const auto chaine = [&ligne](const char* nom, const std::optional<std::string>& valeur) {
        if (valeur) {
            ligne(nom, propre(*valeur));
        }
    };
    const auto reserve = [&ligne, &f](const char* nom, const std::optional<long long>& valeur) {
        if (valeur) {
            // The counters print in the battery's own unit, chosen by f.enCharge.
            ligne(nom, quantite(f.enCharge, static_cast<double>(*valeur)));
        }
    };
    chaine("Nom", f.nom);
    chaine("Fabricant", f.fabricant);
    chaine("Modele", f.modele);
    chaine("Numero de serie", f.serie);
    chaine("Technologie", f.technologie);
    if (f.statut != EtatCharge::inconnu) {
        ligne("Statut", motStatut(f.statut));
    }
    if (f.pourcentage) {
        ligne("Pourcentage", std::to_string(*f.pourcentage) + " %");
    }
    reserve("Capacite restante", f.maintenant);
    reserve("Capacite a pleine charge", f.pleine);
    reserve("Capacite d'origine", f.origine);
    if (const auto s = sante(f)) {
        ligne("Sante", entier(*s) + " %");
    }
    if (f.cycles) {
        ligne("Cycles", std::to_string(*f.cycles));
    }
    if (f.tension) {
        // The voltage is stored in millionths of a volt: 11850000 gives "11,85 V".
        ligne("Tension", decimal(static_cast<double>(*f.tension) / 1e6, 2) + " V");
    }
    if (f.puissance) {
        // Power is in millionths of a watt and is printed with one decimal.
        ligne("Puissance", decimal(static_cast<double>(*f.puissance) / 1e6, 1) + " W");
    }
    return texte;
}

// Appended to the command-line errors so that each of them points to the help.
constexpr const char* essayez = "Essayez 'autonomie --help'.\n";

}  // namespace

std::string inviteDuree()
{
    return "Entree la duree du test en seconde (minimum 120s recommandees)\n"
           "Notez que la pr\xE9"
           "cision du test depend de la celle-ci.\n";
}

std::string ligneExecution(int delai)
{
    return formater("Execution du test pour une duree de %d seconde\n", delai);
}

std::string ligneAvant(int pourcentage)
{
    return formater("Pourcentage de la batterie avant le debut du test : %d %%\n", pourcentage);
}

std::string lignePendant(int delai)
{
    return formater("Le test va s'executer pendant %d secondes\n", delai);
}

std::string lignePerte(int pourcentagePerdu, int delai)
{
    return formater("La batterie a perdu %d %%en l'espace de %d secondes ;\n", pourcentagePerdu, delai);
}

std::string ligneEstimation(const std::optional<std::int64_t>& dureeBatterieEstimee)
{
    if (!dureeBatterieEstimee) {
        return "DUREE DE LA BATTERIE EN UTILISATION NORMALE : INCONNUE (la batterie s'est chargee pendant le test)";
    }
    return formater("DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON %" PRId64 " minutes", *dureeBatterieEstimee);
}

std::string inviteTouche()
{
    return "Appuyez sur une touche pour continuer...";
}

std::string raisonRefus(const MesurePrecise& mesure)
{
    // Refus::aucun, and any value outside the enum, gives an empty reason.
    switch (mesure.refus) {
        case Refus::secteur:
            return "l'ordinateur est branche sur le secteur";
        case Refus::sansCompteurs:
            return "la batterie ne donne ni energie ni charge";
        case Refus::sansDecharge:
            return "la batterie ne se decharge pas";
        case Refus::tropPeuDeChangements:
            return "la jauge n'a pas change assez souvent ; allongez le test";
        case Refus::horsLimites:
            // The refused value reads in the measure's unit: a current with two decimals, a power
            // with one, so 250.04 W gives "(250,0 W)".
            if (!mesure.enEnergie) {
                return "courant mesure hors limites (" + decimal(mesure.valeurRefusee, 2) + " A)";
            }
            return "puissance mesuree hors limites (" + decimal(mesure.valeurRefusee, 1) + " W)";
        case Refus::autonomieHorsLimites:
            return "autonomie mesuree hors limites (" + entier(mesure.valeurRefusee) + " minutes)";
        case Refus::aucun:
            break;
    }
    return {};
}

std::string formaterMesure(const MesurePrecise& mesure)
{
    if (!mesure.resultat) {
        return "Mesure precise impossible : " + raisonRefus(mesure) + ".\n";
    }
    const ResultatPrecis& r = *mesure.resultat;
    const bool e = r.enEnergie;
    // Energy in Wh, or charge in Ah and whole mAh when there is no voltage.
    const auto reserve = [e](double valeur) { return e ? decimal(valeur, 1) + " Wh" : entier(valeur * 1000) + " mAh"; };
    // The consumption keeps three decimals, so 0.0427 Wh prints "0,043 Wh".
    std::string texte = "Mesure precise : " + decimal(r.consomme, 3) + (e ? " Wh" : " Ah") + " consommes en " +
                        entier(r.fenetre) + " s entre deux mises a jour de la jauge, soit " + puissance(r) +
                        " en moyenne\n";
    texte += "Batterie : " + reserve(r.actuelle) + " sur " + reserve(r.pleine);
    if (r.origine) {
        // Health: a full charge of 45.0 Wh against 50.0 Wh at origin gives "90 %".
        texte +=
            ", " + entier(100.0 * r.pleine / *r.origine) + " % de sa capacite d'origine (" + reserve(*r.origine) + ")";
    }
    if (r.cycles) {
        texte += ", " + std::to_string(*r.cycles) + " cycles";
    }
    texte += "\nAUTONOMIE MESUREE : " + entier(r.autonomiePleine) + " minutes batterie pleine, " +
             entier(r.autonomieActuelle) + " minutes avec la charge actuelle\n";
    // Whole seconds and milli-units, at least 1: a gauge is never seen finer.
    const auto auMoinsUn = [](double valeur) { return std::to_string(std::max(1LL, std::llround(valeur))); };
    texte += "Precision : a plus ou moins " + decimal(r.incertitude, 1) +
             " % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les " + auMoinsUn(r.periodeJauge) +
             " s environ, par pas de " + auMoinsUn(r.pasJauge / 1000) + (e ? " mWh\n" : " mAh\n");
    if (r.compteursGrossiers) {
        texte += "Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n";
    }
    if (!r.reguliere) {
        texte += "Attention : la consommation a change pendant la mesure ; la puissance donnee est sa moyenne.\n";
    }
    return texte;
}

std::string ligneProgression(double ecoule, int delai, const std::optional<ResultatPrecis>& mesure)
{
    // Elapsed seconds are truncated, so 59.9 prints 59.
    std::string ligne =
        "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s sur " + std::to_string(delai) + " s";
    if (mesure) {
        ligne += " ; " + puissance(*mesure) + " +- " + decimal(mesure->incertitude, 1) + " %";
    }
    return ligne;
}

std::string formaterEtat(const EtatAlimentation& etat)
{
    // With no battery there is no text at all, even when the mains state is known.
    if (etat.batteries.empty()) {
        return {};
    }
    // One block per battery, in the state's order.
    std::vector<std::string> blocs(etat.batteries.size());
    std::transform(etat.batteries.begin(), etat.batteries.end(), blocs.begin(), ficheBatterie);
    // The total block appears only with two or more batteries.
    if (etat.batteries.size() > 1) {
        // In Wh whatever each battery counts in.
        const TotalEnergie total = totaliser(etat.batteries);
        const std::pair<const char*, std::optional<double>> lignes[] = {
            {"Capacite restante totale", total.maintenant},
            {"Capacite totale a pleine charge", total.pleine},
            {"Capacite totale d'origine", total.origine},
        };
        std::string bloc;
        for (const auto& [nom, valeur] : lignes) {
            if (valeur) {
                // quantite(false, ...) is the energy branch and reads micro-watt-hours, so each
                // total line ends in Wh.
                bloc += std::string(nom) + " : " + quantite(false, *valeur) + "\n";
            }
        }
        blocs.push_back(bloc);
    }
    if (etat.surSecteur) {
        // When surSecteur is unknown, no mains line is written.
        blocs.emplace_back(*etat.surSecteur ? "Secteur : branche\n" : "Secteur : debranche\n");
    }
    // One blank line between blocks.
    std::string texte;
    for (const std::string& bloc : blocs) {
        // Empty blocks are skipped, for example a total with no known figure. Two blank lines
        // never follow each other, and the text never starts with one.
        if (!bloc.empty()) {
            texte += (texte.empty() ? "" : "\n") + bloc;
        }
    }
    return texte;
}

std::string lignePrecisionAtteinte(int secondes)
{
    return formater("Precision atteinte apres %d s : test arrete.\n", secondes);
}

std::string messageSansBatterie()
{
    return "Aucune batterie detectee : impossible d'estimer l'autonomie.";
}

std::string messageBatterieIllisible()
{
    return "Batterie illisible pendant le test : impossible d'estimer l'autonomie.";
}

std::string messageBatteriesChangees()
{
    return "Les batteries ont change pendant le test : impossible d'estimer l'autonomie.";
}

std::string messageSecteur()
{
    return "Attention : l'ordinateur est branche sur le secteur ; debranchez-le pour une mesure fiable.";
}

std::string messageDureeInvalide()
{
    return "Duree invalide : entrez un nombre entier de secondes superieur a 0.";
}

std::string messageOccupation(long pourcentage)
{
    return "Attention : le processeur n'a ete occupe que pendant " + std::to_string(pourcentage) +
           " % du test ; l'estimation est faussee.";
}

std::string messageChargeImpossible(const std::string& raison)
{
    return "Impossible de lancer la charge : " + raison + ".";
}

std::string messageErreurRapport(int erreur)
{
    return std::string("Erreur d'ecriture du rapport : ") + std::strerror(erreur);
}

std::string messageJournalImpossible(const std::string& chemin, int erreur)
{
    return "Impossible d'ecrire le journal " + chemin + " : " + std::strerror(erreur);
}

std::string messageErreurJournal(const std::string& chemin, int erreur)
{
    return "Erreur d'ecriture du journal " + chemin + " : " + std::strerror(erreur);
}

std::string ligneAide(char courte, const std::string& longue, const std::string& aide)
{
    // The help in a column, its further lines under its first.
    constexpr std::size_t colonne = 25;
    // The short name takes six columns, or six spaces when there is none. 'd' with "--duree" gives
    // "  -d, --duree", 13 characters, padded with 12 spaces up to column 25. Names of 25
    // characters or more get a single space.
    std::string noms = (courte != 0 ? std::string("  -") + courte + ", " : std::string(6, ' ')) + longue;
    std::string texte = noms + std::string(noms.size() < colonne ? colonne - noms.size() : 1, ' ');
    for (const char c : aide) {
        texte += c;
        if (c == '\n') {
            // After each newline in the help, the next line starts at the same column.
            texte += std::string(colonne, ' ');
        }
    }
    return texte + "\n";
}

std::string texteAide(const std::string& lignesOptions)
{
    return "Usage : autonomie [OPTION]...\n"
           "Mesure la decharge de la batterie pendant que le processeur travaille a plein\n"
           "regime, et en deduit l'autonomie de l'ordinateur en minutes.\n"
           "\n" +
           lignesOptions +
           "\n"
           "Statuts de sortie :\n"
           "   0  le test a eu lieu\n"
           "   1  duree invalide\n"
           "   2  aucune batterie lisible, ou les batteries ont change pendant le test\n"
           "   3  le rapport n'a pas pu etre ecrit\n"
           "  64  ligne de commande incorrecte\n"
           "  65  le fichier a analyser n'est pas un journal lisible\n"
           "  66  le fichier a analyser est introuvable ou illisible\n"
           "  71  le systeme n'a pas permis de lancer la charge\n"
           "  73  journal, graphique ou metriques impossible a creer\n"
           "\n"
           "Exemple :\n"
           "  autonomie --duree 300 --precis --json > resultat.json\n";
}

std::string erreurOptionInconnueOuAmbigue(const std::string& nom)
{
    return "Option inconnue ou ambigue : " + nom + "\n" + essayez;
}

std::string erreurOptionInconnue(char option)
{
    return std::string("Option inconnue : -") + option + "\n" + essayez;
}

std::string erreurDemandeUneValeur(const std::string& noms)
{
    return "L'option " + noms + " demande une valeur.\n" + essayez;
}

std::string erreurSansValeur(const std::string& noms)
{
    return "L'option " + noms + " ne prend pas de valeur.\n" + essayez;
}

std::string erreurArgumentInattendu(const std::string& argument)
{
    return "Argument inattendu : " + argument + "\n" + essayez;
}

std::string erreurJsonSansDuree()
{
    return std::string("L'option --json demande --duree : la duree ne peut pas etre demandee au clavier.\n") + essayez;
}

std::string erreurEtatCombine()
{
    return std::string("L'option --etat ne se combine qu'avec --json et --metriques.\n") + essayez;
}

std::string erreurPrecision()
{
    return "Precision invalide : entrez un pourcentage entre 0,1 et 50.\n";
}

std::string erreurCoeurs(int processeurs)
{
    return "Nombre de coeurs invalide : entre 0 et " + std::to_string(processeurs) + ", ou tous.\n";
}

namespace {

// "1 h 05 min" and "1 h 05 min 07 s", rounded to the last unit shown.
std::string heuresMinutes(double secondes)
{
    // Negative times count as zero, and the minutes are rounded: 3929 s is 65.48 minutes, so 65,
    // printed "1 h 05 min".
    const long long minutes = std::llround(std::max(0.0, secondes) / 60.0);
    return formater("%lld h %02lld min", minutes / 60, minutes % 60);
}

std::string heuresMinutesSecondes(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    // 3907 s gives "1 h 05 min 07 s"; the hours are not reduced modulo 24.
    return formater("%lld h %02lld min %02lld s", s / 3600, s / 60 % 60, s % 60);
}

// Energy in Wh, or charge in Ah, with three decimals as the precise block's.
std::string quantite(double valeur, bool enEnergie)
{
    // Unlike quantite(bool, double), which reads micro-units, this overload takes Wh or Ah as they
    // are, so 2.5 prints "2,500 Wh". Only the order of the parameters tells the two apart.
    return decimal(valeur, 3) + (enEnergie ? " Wh" : " Ah");
}

std::string debit(double valeur, bool enEnergie)
{
    // Same precision as puissance, for a value that comes without its ResultatPrecis.
    return decimal(valeur, enEnergie ? 1 : 2) + (enEnergie ? " W" : " A");
}

std::string pourcentageOuInconnu(const std::optional<int>& pourcentage)
{
    // An unknown percent prints as "?", as in "de ? % a 40 %".
    return pourcentage ? std::to_string(*pourcentage) : std::string("?");
}

}  // namespace

std::string ligneExecutionJusqua(int seuil)
{
    return formater("Execution du test jusqu'a %d %% de batterie\n", seuil);
}

std::string lignePendantJusqua(int seuil)
{
    return formater("Le test va s'executer jusqu'a %d %% de batterie\n", seuil);
}

// With 125.7 s of 3600, a threshold of 20 and the battery at 63, this gives "Test en cours : 125 s
// sur 3600 s, jusqu'a 20 % (batterie a 63 %)", followed by the power once it is measured; no
// margin is shown.
std::string ligneProgressionJusqua(double ecoule, const std::optional<int>& delai, int seuil,
                                   const std::optional<int>& pourcentage, const std::optional<ResultatPrecis>& mesure)
{
    std::string ligne = "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s";
    if (delai) {
        ligne += " sur " + std::to_string(*delai) + " s";
    }
    ligne += ", jusqu'a " + std::to_string(seuil) + " %";
    if (pourcentage) {
        ligne += " (batterie a " + std::to_string(*pourcentage) + " %)";
    }
    if (mesure) {
        ligne += " ; " + puissance(*mesure);
    }
    return ligne;
}

namespace {

// One line per phase of a drain that changed; nothing for a steady one.
std::string lignesPhases(const std::vector<Phase>& phases, bool enEnergie)
{
    // A single phase, or none, means the drain was steady, and the reports then add nothing.
    if (phases.size() < 2) {
        return "";
    }
    std::string texte;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const Phase& p = phases[i];
        // debut and fin are seconds into the run, while autonomiePleine is in minutes, hence the
        // factor of 60 so that heuresMinutes can be reused.
        texte += "Phase " + std::to_string(i + 1) + " : de " + heuresMinutes(p.debut) + " a " + heuresMinutes(p.fin) +
                 ", " + debit(p.puissance, enEnergie) + " a plus ou moins " + decimal(p.incertitude, 1) +
                 " % ; batterie pleine : " + heuresMinutes(p.autonomiePleine * 60.0) + "\n";
    }
    return texte;
}

}  // namespace

std::string etiquettePhase(std::size_t numero, const Phase& phase, bool enEnergie)
{
    return "Phase " + std::to_string(numero) + " : " + debit(phase.puissance, enEnergie);
}

std::string formaterDecharge(const DechargeMesuree& d)
{
    // A drain from 100 % to 80 % over 3600 s gives "Decharge mesuree : de 100 % a 80 % en 1 h 00
    // min", then the consumption and the mean power when each is known.
    std::string texte = formater("Decharge mesuree : de %d %% a %d %% en ", d.pourcentageDebut, d.pourcentageFin) +
                        heuresMinutes(d.duree);
    if (d.consomme) {
        texte += ", " + quantite(*d.consomme, d.enEnergie) + " consommes";
    }
    if (d.puissance) {
        texte += ", soit " + debit(*d.puissance, d.enEnergie) + " en moyenne";
    }
    texte += "\nAUTONOMIE REELLE : ";
    // Without an autonomy the battery did not drain, and the line says so instead of giving a
    // number.
    texte += d.autonomie ? entier(*d.autonomie) + " minutes de 100 % a 0 % a ce regime\n"
                         : std::string("INCONNUE (la batterie ne s'est pas dechargee)\n");
    return texte + lignesPhases(d.phases, d.enEnergie);
}

std::string erreurJusqua()
{
    return std::string("Seuil invalide pour --jusqua : un pourcentage entier de 0 a 99.\n") + essayez;
}

std::string messageSeuilDejaAtteint(int pourcentage, int seuil)
{
    return formater("La batterie est a %d %% : le seuil de %d %% de --jusqua est deja atteint, rien a mesurer.",
                    pourcentage, seuil);
}

std::string erreurJusquaAvecPrecision()
{
    return std::string(
               "L'option --jusqua mesure la decharge jusqu'a son seuil : elle ne se combine pas avec "
               "--precision, qui l'arreterait avant.\n") +
           essayez;
}

std::string erreurJusquaSansJournal()
{
    return std::string(
               "L'option --jusqua demande --journal : le journal est le seul releve d'une decharge jusqu'au bout.\n") +
           essayez;
}

namespace {

std::string ligneFin(const AnalyseJournal& a)
{
    // restante stays empty when the remaining charge is unknown.
    const std::string apres = " apres " + heuresMinutesSecondes(a.instantFin);
    const std::string restante = a.restante ? " (" + quantite(*a.restante, a.enEnergie) + ")" : std::string();
    switch (a.fin) {
        case FinDecharge::seuil:
            // value_or(0) prints 0 when the analysis carries no threshold.
            return "Fin : seuil de " + std::to_string(a.jusqua.value_or(0)) + " % atteint" + apres + "\n";
        case FinDecharge::duree:
            return "Fin : duree prevue atteinte" + apres + "\n";
        case FinDecharge::secteur:
            return "Fin : chargeur branche" + apres + " ; la suite du journal n'est pas analysee\n";
        case FinDecharge::illisible:
            return "Fin : batterie illisible ou retiree" + apres + " ; la suite du journal n'est pas analysee\n";
        case FinDecharge::changees:
            return "Fin : batteries changees" + apres + " ; la suite du journal n'est pas analysee\n";
        case FinDecharge::remontee:
            return "Fin : la charge est remontee" + apres +
                   " (batterie en charge ou changee) ; la suite du journal n'est pas analysee\n";
        case FinDecharge::arret:
            return "Fin : arret en decharge" + apres + " (machine eteinte ou programme interrompu) ; la jauge " +
                   "indiquait encore " + pourcentageOuInconnu(a.pourcentageFin) + " %" + restante +
                   " : la reserve a l'arret\n";
        // The journal case, and any value outside the enum, falls through to the line below.
        case FinDecharge::journal:
            break;
    }
    return "Fin : journal termine en decharge" + apres + " ; la jauge indiquait " +
           pourcentageOuInconnu(a.pourcentageFin) + " %" + restante + "\n";
}

}  // namespace

std::string formaterAnalyse(const AnalyseJournal& a)
{
    std::string texte =
        "Journal : " + std::to_string(a.nombreReleves) + " releves sur " + heuresMinutesSecondes(a.etendue) + "\n";
    // With no drain, the percents and the time are left out.
    if (a.decharge == 0) {
        texte += "Decharge mesuree : aucune\n";
    } else {
        texte += "Decharge mesuree : de " + pourcentageOuInconnu(a.pourcentageDebut) + " % a " +
                 pourcentageOuInconnu(a.pourcentageFin) + " % en " + heuresMinutesSecondes(a.dureeDecharge);
        if (a.consomme) {
            texte += ", " + quantite(*a.consomme, a.enEnergie) + " consommes";
        }
        texte += "\n";
    }
    // The mean power, as --precis measures it.
    if (a.mesure.resultat) {
        const ResultatPrecis& r = *a.mesure.resultat;
        // A drain that changed has no one slope: its mean is what was used over the time.
        const std::string comment =
            r.reguliere ? "droite des moindres carres sur " : "la consommation a change : ce qui a ete consomme sur ";
        // The leading word follows the unit: Puissance for energy, Courant for charge.
        texte += (r.enEnergie ? "Puissance moyenne : " : "Courant moyen : ") + puissance(r) + " a plus ou moins " +
                 decimal(r.incertitude, 1) + " % (intervalle de confiance a 95 %, " + comment + entier(r.fenetre) +
                 " s entre deux mises a jour de la jauge, comme --precis)\n";
    } else {
        // Without a mean, the refusal's reason is given in its place, worded as for --precis.
        texte += "Puissance moyenne impossible : " + raisonRefus(a.mesure) + ".\n";
    }
    if (a.ecartMax) {
        texte += "Ecart a la droite : " + decimal(*a.ecartMax, 2) + " % de la pleine charge au plus, a " +
                 heuresMinutesSecondes(a.instantEcart) + "\n";
    } else {
        texte += "Ecart a la droite : inconnu\n";
    }
    if (a.pleine) {
        // Charge is held in Ah and printed in mAh, so 3.2 Ah gives "3200 mAh".
        texte += "Pleine charge : " + (a.enEnergie ? decimal(*a.pleine, 1) + " Wh" : entier(*a.pleine * 1000) + " mAh");
        texte += a.pleineDeduite ? " (deduite du pourcentage et du compteur : le journal ne la donne pas)\n" : "\n";
    } else {
        texte += "Pleine charge : inconnue\n";
    }
    texte += ligneFin(a);
    // ligneCoupee holds the number of the cut line, and it is reported after the end line.
    if (a.ligneCoupee) {
        texte += "Derniere ligne (" + std::to_string(*a.ligneCoupee) +
                 ") coupee en pleine ecriture, sans doute par une coupure de courant : ignoree\n";
    }
    // The phases come last, after the end line and the cut line.
    if (a.mesure.resultat) {
        texte += lignesPhases(a.mesure.resultat->phases, a.mesure.resultat->enEnergie);
    }
    return texte;
}

std::string messageJournalIllisible(const std::string& chemin, int erreur)
{
    // A directory gets its own message; every other errno goes through strerror.
    if (erreur == EISDIR) {
        return "Impossible de lire le journal " + chemin + " : c'est un dossier, pas un fichier.";
    }
    return "Impossible de lire le journal " + chemin + " : " + std::strerror(erreur);
}

std::string messageDefautJournal(const std::string& chemin, DefautJournal defaut, std::size_t ligne)
{
    switch (defaut) {
        case DefautJournal::vide:
            return chemin + " n'est pas un journal d'autonomie : le fichier est vide.";
        case DefautJournal::pasUnJournal:
            return chemin + " n'est pas un journal d'autonomie : sa ligne 1 n'en est pas l'en-tete.";
        case DefautJournal::ligneIllisible:
            return "Journal " + chemin + " : la ligne " + std::to_string(ligne) + " est illisible.";
        case DefautJournal::tropDeReleves:
            return "Journal " + chemin + " : plus de " + std::to_string(maxRelevesJournal) +
                   " releves (un mois a un releve par seconde) a la ligne " + std::to_string(ligne) +
                   " : ce n'est pas le journal d'un test.";
        // A log without readings and a log without any defect both get the last message.
        case DefautJournal::sansReleve:
        case DefautJournal::aucun:
            break;
    }
    return "Le journal " + chemin + " ne contient aucun releve.";
}

std::string messageGraphiqueImpossible(const std::string& chemin, int erreur)
{
    return "Impossible d'ecrire le graphique " + chemin + " : " + std::strerror(erreur);
}

std::string messageMemoireJournal(const std::string& chemin)
{
    return "Memoire insuffisante pour analyser le journal " + chemin + ".";
}

std::string erreurAnalyserAvec(const std::string& option)
{
    return "L'option --analyser ne lance pas de test : elle ne se combine pas avec " + option + ".\n" + essayez;
}

std::string erreurGraphiqueSansJournal()
{
    return std::string("L'option --graphique demande --analyser ou --journal.\n") + essayez;
}

std::string erreurGraphiqueSurJournal()
{
    return std::string("L'option --graphique remplacerait le journal : choisissez un autre fichier.\n") + essayez;
}

std::string erreurMetriquesSurJournal()
{
    return std::string("L'option --metriques remplacerait le journal : choisissez un autre fichier.\n") + essayez;
}

std::string erreurMetriquesSurGraphique()
{
    return std::string("L'option --metriques remplacerait le graphique : choisissez un autre fichier.\n") + essayez;
}

std::string messageMetriquesImpossible(const std::string& chemin, int erreur)
{
    return "Impossible d'ecrire les metriques " + chemin + " : " + std::strerror(erreur);
}

std::string titreGraphique(const AnalyseJournal& a)
{
    std::string titre = "Decharge de la batterie";
    // The drain part appears only when something drained, and the mean only when the analysis
    // produced one.
    if (a.decharge > 0) {
        titre += " : de " + pourcentageOuInconnu(a.pourcentageDebut) + " % a " +
                 pourcentageOuInconnu(a.pourcentageFin) + " % en " + heuresMinutesSecondes(a.dureeDecharge);
    }
    if (a.mesure.resultat) {
        titre += ", " + puissance(*a.mesure.resultat) + " en moyenne";
    }
    return titre;
}

std::string axeTemps(const char* unite)
{
    return std::string("Temps (") + unite + ")";
}

std::string axeCharge()
{
    return "Charge (% de la pleine charge)";
}

std::string axeJauge()
{
    return "Jauge (%)";
}

std::string axePuissance(bool enEnergie)
{
    return enEnergie ? "Puissance (W)" : "Courant (A)";
}

std::string legendeDroite()
{
    return "Droite ajustee";
}

std::string etiquetteFin(const AnalyseJournal& a)
{
    // Short labels for the chart, one for each end that ligneFin words. They carry no times, and
    // the only percent is the stop's reserve.
    switch (a.fin) {
        case FinDecharge::seuil:
            return "Seuil de " + std::to_string(a.jusqua.value_or(0)) + " % atteint";
        case FinDecharge::duree:
            return "Duree prevue atteinte";
        case FinDecharge::secteur:
            return "Chargeur branche";
        case FinDecharge::illisible:
            return "Batterie illisible";
        case FinDecharge::remontee:
            return "Charge remontee";
        case FinDecharge::changees:
            return "Batteries changees";
        case FinDecharge::arret:
            return "Arret, reserve " + pourcentageOuInconnu(a.pourcentageFin) + " %";
        case FinDecharge::journal:
            break;
    }
    return "Fin du journal";
}

namespace {

// "2 min 00 s", and "1 h 02 min 03 s" from an hour on.
std::string duree(double secondes)
{
    const long long s = std::llround(std::max(0.0, secondes));
    // Below an hour this shows minutes and seconds, so 120 s gives "2 min 00 s". From 3600 s on,
    // 3723 s gives "1 h 02 min 03 s".
    return s < 3600 ? formater("%lld min %02lld s", s / 60, s % 60) : heuresMinutesSecondes(secondes);
}

std::string coteCompare(const char* nom, const CoteCompare& cote)
{
    // The path goes through propre, so each side's line holds exactly one newline, at its end.
    return std::string(nom) + " : " + puissance(cote.mesure) + " a plus ou moins " +
           decimal(cote.mesure.incertitude, 1) + " % (" + propre(cote.chemin) + ", " + duree(cote.duree) + ")\n";
}

}  // namespace

std::string formaterComparaison(const Comparaison& c)
{
    // As fine as the interval: a tenth of a watt, or a hundredth below that.
    const int chiffres = (c.enEnergie ? 1 : 2) + (c.demiLargeur < (c.enEnergie ? 0.095 : 0.0095) ? 1 : 0);
    const char* unite = c.enEnergie ? " W" : " A";
    const auto valeur = [&](double v) { return decimal(v, chiffres) + unite; };
    std::string texte = coteCompare("A", c.a) + coteCompare("B", c.b);
    if (c.significative) {
        // The sign of the difference gives the direction: -0.4 W with -5 % gives "B consomme 0,4 W
        // de moins que A (5,0 %)".
        texte += "Difference : B consomme " + valeur(std::abs(c.difference)) +
                 (c.difference < 0.0 ? " de moins" : " de plus") + " que A (" + decimal(std::abs(c.differencePct), 1) +
                 " %), a plus ou moins " + valeur(c.demiLargeur) + " (intervalle de confiance a 95 %)\n";
    } else {
        texte += "Pas de difference mesurable a plus ou moins " + valeur(c.demiLargeur) +
                 " (intervalle de confiance a 95 %)\n";
        if (c.dureeNecessaire) {
            // The difference asked for is the larger of the measured difference and half the
            // half-width, so a difference near zero still gives a target.
            texte += "Pour distinguer une difference de " +
                     valeur(std::max(std::abs(c.difference), c.demiLargeur / 2)) +
                     ", chaque test devrait durer au moins " + duree(*c.dureeNecessaire) + "\n";
        }
    }
    texte += "Autonomie batterie pleine : " + entier(c.a.mesure.autonomiePleine) + " minutes avec A, " +
             entier(c.b.mesure.autonomiePleine) + " minutes avec B\n";
    // The differing full charges are shown with one decimal, in Wh or Ah as the measures hold
    // them.
    if (!c.memeBatterie) {
        const auto pleine = [&](double v) { return decimal(v, 1) + (c.enEnergie ? " Wh" : " Ah"); };
        texte += "Attention : A et B ne viennent pas de la meme batterie (pleine charge " + pleine(c.a.mesure.pleine) +
                 " et " + pleine(c.b.mesure.pleine) + ").\n";
    }
    return texte;
}

std::string messageComparaisonImpossible(RefusComparaison refus, const std::string& cheminA, const AnalyseJournal& a,
                                         const std::string& cheminB, const AnalyseJournal& b)
{
    // aucun, and any value outside the enum, gives an empty message; both paths go through propre.
    switch (refus) {
        case RefusComparaison::mesureA:
            return "Comparaison impossible : pas de puissance moyenne dans " + propre(cheminA) + " (" +
                   raisonRefus(a.mesure) + ").";
        case RefusComparaison::mesureB:
            return "Comparaison impossible : pas de puissance moyenne dans " + propre(cheminB) + " (" +
                   raisonRefus(b.mesure) + ").";
        case RefusComparaison::unites:
            return "Comparaison impossible : " + propre(cheminA) + " et " + propre(cheminB) +
                   " ne mesurent pas la meme grandeur (l'un en watts, l'autre en amperes, sans tension).";
        case RefusComparaison::aucun:
            break;
    }
    return "";
}

std::string erreurComparerAvec(const std::string& option)
{
    return "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec " + option + ".\n" +
           essayez;
}

std::string erreurComparerSansB()
{
    return std::string("L'option --comparer demande deux journaux : --comparer A.csv B.csv\n") + essayez;
}

std::string titreComparaison(const Comparaison& c)
{
    const std::string texte = formaterComparaison(c);
    // Takes the third line of the comparison. A and B take one line each, since propre leaves
    // their paths without newlines, so the verdict line, a difference or none, starts after the
    // second newline.
    const std::size_t debut = texte.find('\n', texte.find('\n') + 1) + 1;
    return texte.substr(debut, texte.find('\n', debut) - debut);
}

std::string legendeCote(const char* nom, const CoteCompare& cote)
{
    // A shorter form of coteCompare's line, without the margin or the duration.
    return std::string(nom) + " : " + propre(cote.chemin) + ", " + puissance(cote.mesure);
}
