#pragma once

#include <vector>

#include <QString>
#include <QStringList>

#include "HistoryChange.h"

namespace Json
{
class Value;
}

// The history changes that a program could not write before it ended (another program held the
// history's lock the whole time), kept on disk beside the history until a later holder of the lock
// writes them. Each program's changes go into a file of their own, "<history>.pending-<time>-<pid>-
// <number>.json", written whole under a passing name, flushed to the disk and only then given its
// name, so that a kill never leaves half a pending file under that name. Whoever holds the lock next
// (the next start, or another program that writes the history) takes them in, oldest file first and
// each file's changes in their order, writes the history and removes the files in the same hold of
// the lock: no change is written twice. Any thread.
class HistoryPending
{
public:
    // The files taken into a root, to be removed once the history holds them.
    struct Taken {
        QStringList files;
        bool changed = false; // the root took at least one change
    };

    // Keeps `changes` (for the history `file`) in a new pending file; its path, or an empty text when
    // it could not be written whole.
    static QString keep(const QString& file, const std::vector<HistoryChange>& changes);
    // The pending files of the history `file`, oldest first; at most kMostFiles of them.
    static QStringList files(const QString& file);
    // Applies the changes of the pending files of `file` to `root`, a history object, in order. A
    // change the root cannot take is logged as not written; a pending file that cannot be read is set
    // aside under a name that says so and logged. Called with the history's lock held.
    static Taken takeInto(const QString& file, Json::Value& root);
    // Removes the files taken, once the history that holds their changes is written.
    static void remove(const QStringList& files);

    // Pending files taken in one hold of the lock; the rest wait for the next.
    static constexpr int kMostFiles = 64;
    // Changes read from one pending file; a file that holds more is no file of this program's.
    static constexpr int kMostChanges = 1000000;

private:
    static QString pattern(const QString& file);
};
