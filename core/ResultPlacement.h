#pragma once

#include <atomic>

#include <QString>

// Puts a whole result at its output's name, where it replaces only this program's own earlier result
// of the same input, the very file placed there and unchanged since (PlacedResults). Anything else at
// that name, also what another program put there after the name was claimed, stays: the result takes
// the next free number (OutputPaths::next). Every step that reads or writes a whole file comes first,
// without the record's lock: the result is written (or renamed) to a passing name beside the output,
// and the earlier result at the name is checked. Then, in one short hold of the lock, the earlier
// result's identity is looked at once more, the passing file is renamed into place and the new file is
// recorded, so two programs placing at once never replace each other's results and never wait long
// for each other. A record that cannot be written at all (a data folder that is read-only, or a file
// where it should be) leaves the result unrecorded at a free name, replacing nothing. Any thread; the
// settling thread calls it.
class ResultPlacement
{
public:
    // Move: the tool's result takes the name. CopyInput: a copy of the input does (`from` is the input).
    enum class How { Move, CopyInput };

    // Moves or copies `from` to `output` or the next free name for `input`; the path it now has, or an
    // empty text with `failure` set when nothing was placed (`from` is then where it was). When
    // `stop` becomes true (any thread), every read and copy gives up at its next block and nothing is
    // placed.
    static QString place(How how, const QString& from, const QString& input, const QString& output,
                         const std::atomic_bool* stop, QString* failure);

    // How many taken names are passed over before placing gives up.
    static constexpr int kMostNames = 1000;
};
