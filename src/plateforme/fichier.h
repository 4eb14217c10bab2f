#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A file written line by line, each line on the disk before the next, so
// that a power cut loses at most the line being written: the log. Each
// platform implements it once, in src/plateforme/. Errors are errno values
// (EPIPE, ENOSPC...), 0 when all went well; a write never raises a signal.

struct Fichier {
    std::intptr_t poignee = -1;  // the platform's descriptor or handle; -1 when closed
    bool synchroniser = false;   // a file on a disk, which a sync reaches (not a pipe nor a device)
    bool cree = false;           // creerFichier made it: nothing was there before
    std::uint64_t taille = 0;    // where the last whole line written ends (a file on a disk)
};

// Creates the file, or empties the one there. A pipe with no reader is an
// error (it would block); a symbolic link or another user's file in a
// directory that everyone may write to (such as /tmp) is refused, so that
// no one can have the program overwrite a file of their choosing.
int creerFichier(Fichier& fichier, const std::string& chemin);
// Writes the line whole, then syncs it to the disk.
int ecrireLigne(Fichier& fichier, std::string_view ligne);
// After a write that failed (a full disk), cuts off the part of a line it
// may have left, so that the file ends with its last whole line and the
// next write goes there: 0 or the errno. A file on a disk only.
int couperLigneEntamee(Fichier& fichier);
int fermerFichier(Fichier& fichier);

// Opens the file to add lines at its end, creating it when absent (the
// history): read from its start with lireOctets, written at its end with
// ecrireLigne. The same rules as creerFichier for a link or a file planted
// in a shared directory; anything but a plain file (a device, a pipe) is
// refused with EEXIST, a directory with EISDIR. vide: nothing in it yet.
int ouvrirEnAjout(Fichier& fichier, const std::string& chemin, bool& vide);

// Puts contenu in the file chemin whole, or leaves chemin as it was: the
// text goes to a new file beside it, is synced to the disk, then renamed
// over it, so that a failure or a power cut leaves no half file (the chart).
// 0, or the errno of what failed: EISDIR for a directory, EEXIST for anything
// else there that is not a plain file (a device must not be replaced).
// A symbolic link is written through to the file it names (keeping the
// link), or that it will name: a link to nothing yet has its file made
// there, unless someone else planted it in a directory that everyone may
// write to (EACCES). A link to anything but a plain file is refused with
// EEXIST. The mode of the file replaced is kept. A path that names one of
// the program's descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N) is
// that stream: contenu is written to it where it stands, at its end when it
// was opened to append, and the file behind it is never replaced.
int remplacerFichier(const std::string& chemin, std::string_view contenu);

// Opens a file to read, never waiting for a writer that may not come (a
// named pipe with none reads as empty). EISDIR for a directory;
// synchroniser tells a file on a disk, which can be read again.
int ouvrirEnLecture(Fichier& fichier, const std::string& chemin);
// Up to taille bytes into octets; lus is 0 at the end. 0 or the errno.
int lireOctets(Fichier& fichier, char* octets, std::size_t taille, std::size_t& lus);

// The two paths name the same file, so that writing to one would destroy
// the other: the same file on the disk, however named (links, "..", case
// where the file system ignores it). A path not created yet names the same
// file as another only when both name one entry of one directory.
bool memeFichier(const std::string& premier, const std::string& second);
