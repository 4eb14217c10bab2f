/*
 * Reads logs in 64 KiB pieces and turns them into analyses, text or JSON reports and SVG charts.
 * lireJournalFichier feeds each piece to lireMorceau and ends with finirLecture. examiner then
 * wraps reading and analyserJournal into an Examen that holds either the log and its analysis or a
 * message and a status. examinerJournal, tracerJournal and comparerJournaux each build Examens and
 * turn std::bad_alloc into Statut::systeme. They report a failure through signaler or stderr,
 * adding a JSON result under --json where they do.
 */
#include "commandes/examen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "plateforme/fichier.h"
#include "rapport/analyse.h"
#include "rapport/comparaison.h"
#include "rapport/essai.h"
#include "rapport/graphique.h"
#include "rapport/resultat.h"
#include "rapport/textes.h"

namespace {

// Reads the open file to its end, or until lire wants no more; closes it.
int lireFlux(Fichier& fichier, std::vector<char>& morceau, const std::function<bool(std::string_view)>& lire)
{
    int erreur = 0;
    // Stops on a read error, on a read of zero bytes (the end), or when lire returns false; the
    // errno of the last read is returned.
    for (;;) {
        std::size_t lus = 0;
        erreur = lireOctets(fichier, morceau.data(), morceau.size(), lus);
        if (erreur != 0 || lus == 0 || !lire(std::string_view(morceau.data(), lus))) {
            break;
        }
    }
    // Closed even when lire stopped early, so a second pass must reopen the file.
    fermerFichier(fichier);
    return erreur;
}

}  // namespace

int lireJournalFichier(const std::string& chemin, LectureJournal& lecture)
{
    Fichier fichier;
    if (const int erreur = ouvrirEnLecture(fichier, chemin); erreur != 0) {
        return erreur;
    }
    // 65536 bytes, reused by both passes.
    std::vector<char> morceau(std::size_t{1} << 16);
    LectureEnCours enCours;
    if (fichier.synchroniser) {
        // A file on a disk has its lines counted first, cheaply, so that the
        // readings take one allocation of their size, not up to twice that
        // as a vector grows. A pipe, read once, grows.
        std::size_t lignes = 0;
        if (const int erreur = lireFlux(fichier, morceau,
                                        [&lignes](std::string_view texte) {
                                            lignes +=
                                                static_cast<std::size_t>(std::count(texte.begin(), texte.end(), '\n'));
                                            // Counting stops after the first piece that pushes the
                                            // count past this bound, since the reservation is
                                            // capped at maxRelevesJournal anyway.
                                            return lignes <= maxRelevesJournal + 1;
                                        });
            erreur != 0) {
            return erreur;
        }
        enCours.lecture.journal.releves.reserve(std::min(lignes, maxRelevesJournal));
        // lireFlux closed the file after counting: reopened to read the readings from the start.
        if (const int erreur = ouvrirEnLecture(fichier, chemin); erreur != 0) {
            return erreur;
        }
    }
    const int erreur =
        lireFlux(fichier, morceau, [&enCours](std::string_view texte) { return lireMorceau(enCours, texte); });
    // On a read error lecture is left as it was; finirLecture runs only once the whole stream is
    // read.
    if (erreur == 0) {
        lecture = finirLecture(enCours);
    }
    return erreur;
}

namespace {

// The log read and analysed, or the message and status of why not.
struct Examen {
    JournalLu journal;
    AnalyseJournal analyse;
    std::string erreur;
    Statut statut = Statut::reussi;
};

// The reading's outcome: its analysis, or why there is none.
Examen examiner(LectureJournal lecture, const std::string& chemin)
{
    Examen examen;
    // A defect in the log's content, with its line, is a data fault (status donnees), unlike an
    // unreadable file (entreeAbsente, below).
    if (lecture.defaut != DefautJournal::aucun) {
        examen.erreur = messageDefautJournal(chemin, lecture.defaut, lecture.ligne);
        examen.statut = Statut::donnees;
        return examen;
    }
    // The log is kept beside its analysis because the chart draws both.
    examen.journal = std::move(lecture.journal);
    examen.analyse = analyserJournal(examen.journal);
    return examen;
}

Examen examiner(const std::string& chemin)
{
    LectureJournal lecture;
    if (const int erreur = lireJournalFichier(chemin, lecture); erreur != 0) {
        Examen examen;
        examen.erreur = messageJournalIllisible(chemin, erreur);
        examen.statut = Statut::entreeAbsente;
        return examen;
    }
    return examiner(std::move(lecture), chemin);
}

Statut tracer(const Examen& examen, const std::string& graphique)
{
    // The chart's failure goes straight to stderr, not through sortie, and gives status fichier.
    if (const int erreur = remplacerFichier(graphique, dessinerGraphique(examen.journal, examen.analyse));
        erreur != 0) {
        std::fprintf(stderr, "%s\n", messageGraphiqueImpossible(graphique, erreur).c_str());
        return Statut::fichier;
    }
    return Statut::reussi;
}

}  // namespace

Statut examinerJournal(const Options& options, Sortie& sortie)
{
    Examen examen;
    Statut statut = Statut::reussi;
    std::string texte;
    try {
        examen = examiner(*options.analyser);
        if (examen.statut == Statut::reussi) {
            // The chart first, so that the JSON tells the status it ends with.
            statut = options.graphique ? tracer(examen, *options.graphique) : Statut::reussi;
            texte = options.json ? analyseJson(examen.analyse, statut) : formaterAnalyse(examen.analyse);
        }
    } catch (const std::bad_alloc&) {
        // A log too large for the memory there is: said, never an abort.
        examen = Examen{};
        examen.erreur = messageMemoireJournal(*options.analyser);
        examen.statut = Statut::systeme;
    }
    // On failure the report is never printed; under --json a Resultat holding the message and
    // status takes its place.
    if (examen.statut != Statut::reussi) {
        signaler(sortie, examen.erreur);
        if (options.json) {
            Resultat echec;
            echec.erreur = examen.erreur;
            echec.statut = examen.statut;
            ecrireToujours(sortie, resultatJson(echec));
        }
        return examen.statut;
    }
    if (options.json) {
        ecrireToujours(sortie, texte);
    } else {
        ecrire(sortie, texte);
    }
    return statut;
}

Statut tracerJournal(LectureJournal lecture, const std::string& journal, const std::string& graphique)
{
    try {
        // Both a log defect and a memory shortage are reported on stderr and turned into the
        // status returned.
        const Examen examen = examiner(std::move(lecture), journal);
        if (examen.statut != Statut::reussi) {
            std::fprintf(stderr, "%s\n", examen.erreur.c_str());
            return examen.statut;
        }
        return tracer(examen, graphique);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s\n", messageMemoireJournal(journal).c_str());
        return Statut::systeme;
    }
}

// What failed, said on the error stream and, with --json, as the result.
Statut echouer(Sortie& sortie, const Options& options, const std::string& erreur, Statut statut)
{
    signaler(sortie, erreur);
    if (options.json) {
        Resultat echec;
        echec.erreur = erreur;
        echec.statut = statut;
        ecrireToujours(sortie, resultatJson(echec));
    }
    return statut;
}

Statut comparerJournaux(const Options& options, Sortie& sortie)
{
    const auto& [cheminA, cheminB] = *options.comparer;
    try {
        // A is read first, so an unreadable A is reported before the same-file check.
        const Examen a = examiner(cheminA);
        if (a.statut != Statut::reussi) {
            return echouer(sortie, options, a.erreur, a.statut);
        }
        // One file under two names is one run: compared with itself, it would
        // show no difference, and advise a longer test for nothing.
        if (memeFichier(cheminA, cheminB)) {
            return echouer(sortie, options, messageComparaisonMemeFichier(cheminA, cheminB), Statut::donnees);
        }
        const Examen b = examiner(cheminB);
        if (b.statut != Statut::reussi) {
            return echouer(sortie, options, b.erreur, b.statut);
        }
        // Analyses that cannot be compared end as a data fault, with both paths and analyses in
        // the message.
        if (const RefusComparaison refus = peutComparer(a.analyse, b.analyse); refus != RefusComparaison::aucun) {
            return echouer(sortie, options, messageComparaisonImpossible(refus, cheminA, a.analyse, cheminB, b.analyse),
                           Statut::donnees);
        }
        const Comparaison comparaison = comparer(a.analyse, cheminA, b.analyse, cheminB);
        Statut statut = Statut::reussi;
        if (options.graphique) {
            const std::string svg = dessinerComparaison(a.journal, a.analyse, b.journal, b.analyse, comparaison);
            // As in tracer, a chart that cannot be written does not stop the comparison being
            // printed; the JSON carries status fichier.
            if (const int erreur = remplacerFichier(*options.graphique, svg); erreur != 0) {
                std::fprintf(stderr, "%s\n", messageGraphiqueImpossible(*options.graphique, erreur).c_str());
                statut = Statut::fichier;
            }
        }
        if (options.json) {
            ecrireToujours(sortie, comparaisonJson(comparaison, statut));
        } else {
            ecrire(sortie, formaterComparaison(comparaison));
        }
        return statut;
    } catch (const std::bad_alloc&) {
        // Either log may have exhausted memory, so both paths are named, joined by " / ".
        return echouer(sortie, options, messageMemoireJournal(cheminA + " / " + cheminB), Statut::systeme);
    }
}
