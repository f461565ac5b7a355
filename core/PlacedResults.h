#pragma once

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QString>

#include "FileIdentity.h"

class FileLock;

// What this program knows of its own results: for every result it placed, the result's path, the input
// it was made from and the identity of the file placed there (FileIdentity), and where file times are
// coarse (FAT, exFAT) a digest of its bytes (SHA-256) too, which sees an edit that the identity cannot
// there (one that keeps the size and a time that reads the same). A result may replace the file at its
// name only when this record holds that very file, unchanged, as the same input's result; the history
// says which files were sent off, not what became of them. The record is one file in the program's own
// data folder, "results.jsonl" beside the log, so it does not depend on the folder the program was
// started from, and emptying the history leaves it: one JSON object per line, a result per line, a
// later line of one output standing for it, a damaged line costing only itself (a line that a crash
// cut short is ended before the next one). Every program that places a result does so under lock(),
// re-checks and adds its line in the same hold, in one write; a hold covers only such quick steps,
// never a read of a whole result. Once most lines are old the record is written anew, whole, in one
// step. What was read is kept, and only what another program added since is read, so a question costs
// a look-up however long the record. Any thread.
class PlacedResults
{
public:
    static QString filePath();

    // Held by whoever places and records a result; not locked when it could not be had in time.
    static std::unique_ptr<FileLock> lock();
    // Whether the file at `output` is the one this program placed there as `input`'s result, and has
    // not changed since, as far as its identity tells: a quick look, for the window's thread.
    static bool holdsOwn(const QString& output, const QString& input);
    // The same, and where a digest was recorded, its bytes still have it: then the whole file is read,
    // so the thread that places asks this before it takes lock(). The identity the file had while it
    // was checked, or an invalid one when it is not `input`'s unchanged result, or `stop` came.
    static FileIdentity ownUnchanged(const QString& output, const QString& input,
                                     const std::atomic_bool* stop);
    // Under lock(): whether the file at `output` is still the one ownUnchanged() checked (`checked`),
    // and the record still holds it as `input`'s result. Reads nothing of the file.
    static bool stillOwn(const QString& output, const QString& input, const FileIdentity& checked);
    // Records the file now at `output`, of `identity` (taken once it was in place), as `input`'s result,
    // under lock(), with `digest` (digestOf) of its bytes where times are coarse (none where they are
    // exact). Without an identity, the file's identity now is taken, and its digest where times are
    // coarse (a read of the whole file). False when the record could not be written.
    static bool record(const QString& output, const QString& input,
                       const FileIdentity& identity = FileIdentity(),
                       const QByteArray& digest = QByteArray());

    // The digest of the bytes of the file at `path` as 64 hexadecimal characters, read a block at a
    // time; empty when it is no file, cannot be read, or `stop` (when given) became true meanwhile.
    static QByteArray digestOf(const QString& path, const std::atomic_bool* stop = nullptr);
};
