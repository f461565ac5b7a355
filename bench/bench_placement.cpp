// How long a large finished result takes to reach its output's name, against the bare tools in the
// same run, and how long meanwhile anyone else waits for the record of placed results:
//  - on one file system ResultPlacement renames the result into place; the peer is /bin/mv;
//  - from another file system (/dev/shm) it copies it and flushes it to the disk; the peers are
//    /bin/cp, and /bin/cp followed by `sync -d` of the copy;
//  - over its own earlier result of the same input (which it replaces) against /bin/mv over a file;
//  - a probe thread takes PlacedResults::lock() again and again while ours runs (and, as a baseline,
//    while the peer runs) and notes the longest it waited;
//  - a keep of the input (ResultSettler, a copy) is cancelled once the copy has begun, and at once.
// The input is written once (random bytes) and copied as each case needs; at most three copies are
// kept at a time. Between two timings everything written is flushed to the disk (untimed), so that
// none pays for the one before. The disk folder is below /var/tmp.
//
//   bench_placement [rounds] [megabytes]     (defaults 3 and 2048)

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "FileLock.h"
#include "FilePlacement.h"
#include "LockProbe.h"
#include "PlacedResults.h"
#include "ResultPlacement.h"
#include "ResultSettler.h"
#include "TestEnv.h"

namespace
{
const char* const kDiskFolder = "/var/tmp";
const char* const kOtherFileSystem = "/dev/shm";
const qint64 kBlock = 1024 * 1024;
// How much of the copy is at the passing name before the cancel that comes "once it has begun".
const qint64 kCancelAfterBytes = 64 * kBlock;
const int kToolWaitMs = 10 * 60 * 1000;

// A file of `megabytes` MiB of noise, written in 1 MiB blocks.
bool writeNoise(const QString& path, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(int(kBlock), Qt::Uninitialized);
    for (int i = 0; i < megabytes; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / int(sizeof(quint32)));
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

// A copy of from's bytes at `to`, byte by byte (no shared blocks, whatever the file system offers).
bool copyBytes(const QString& from, const QString& to)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    while (!source.atEnd()) {
        const QByteArray block = source.read(kBlock);
        if (block.isEmpty() || target.write(block) != block.size())
            return false;
    }
    return target.flush();
}

// Runs `program` with `arguments` to its end; how long it took, or -1 when it failed.
qint64 runTool(const QString& program, const QStringList& arguments)
{
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(kToolWaitMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), tool.readAllStandardError().constData());
        tool.kill();
        tool.waitForFinished(kToolWaitMs);
        return -1;
    }
    return clock.elapsed();
}

// Everything written so far goes to the disk before the next timing starts.
void flushAll()
{
    runTool("/bin/sync", {});
}

struct Timing {
    qint64 ms = -1;     // -1: it failed
    qint64 lockMs = -1; // the probe's longest wait; -1: no probe
    QString note;
};

// `step` timed, with a probe of the record's lock beside it.
Timing probed(const std::function<qint64()>& step)
{
    LockProbe probe;
    Timing timing;
    timing.ms = step();
    timing.lockMs = probe.stop();
    return timing;
}

qint64 timedPlace(const QString& from, const QString& input, const QString& output, QString* placed)
{
    QElapsedTimer clock;
    clock.start();
    QString failure;
    *placed = ResultPlacement::place(ResultPlacement::How::Move, from, input, output, nullptr, &failure);
    const qint64 ms = clock.elapsed();
    if (placed->isEmpty())
        std::fprintf(stderr, "placing failed: %s\n", qPrintable(failure));
    return placed->isEmpty() ? -1 : ms;
}

struct Row {
    QString what;
    QString way;
    std::vector<Timing> rounds;
};

class Bench
{
public:
    Bench(const QString& disk, const QString& other, int megabytes)
        : m_input(disk + "/in/clip.mp4")
        , m_written(disk + "/work/written.mp4")
        , m_output(disk + "/out/c_clip.mp4")
        , m_otherWritten(other + "/written.mp4")
        , m_bytes(qint64(megabytes) * kBlock)
    {
        QDir().mkpath(disk + "/in");
        QDir().mkpath(disk + "/work");
        QDir().mkpath(disk + "/out");
        m_ready = writeNoise(m_input, megabytes);
    }

    bool ready() const { return m_ready; }
    bool allChecked() const { return m_allChecked; }

    void sameFileSystem(int round, Row* ours, Row* mv);
    void acrossFileSystems(int round, Row* ours, Row* cp, Row* cpSync);
    void rerun(int round, Row* ours, Row* mv);
    void cancel(bool atOnce, Row* row);

private:
    // A fresh copy of the input at `path`, all of it on the disk.
    bool copyOfInput(const QString& path)
    {
        const bool copied = copyBytes(m_input, path);
        flushAll();
        return copied;
    }
    // Whether the output holds the whole result, placed at `placed`; notes a failed check.
    QString check(const QString& placed)
    {
        const bool whole = placed == m_output && QFileInfo(m_output).size() == m_bytes;
        m_allChecked = m_allChecked && whole;
        return whole ? "at the output" : "NOT at the output: " + placed;
    }
    Timing ourMove(const QString& from);
    Timing toolRun(const QString& program, const QStringList& arguments, bool andSync = false);
    void removeAll();

    QString m_input;
    QString m_written;
    QString m_output;
    QString m_otherWritten;
    qint64 m_bytes;
    bool m_ready = false;
    bool m_allChecked = true;
};

Timing Bench::ourMove(const QString& from)
{
    QString placed;
    Timing timing = probed([&] { return timedPlace(from, m_input, m_output, &placed); });
    timing.note = check(placed);
    flushAll();
    return timing;
}

Timing Bench::toolRun(const QString& program, const QStringList& arguments, bool andSync)
{
    Timing timing = probed([&] {
        const qint64 ran = runTool(program, arguments);
        const qint64 synced = andSync && ran >= 0 ? runTool("/bin/sync", {"-d", m_output}) : 0;
        return ran < 0 || synced < 0 ? -1 : ran + synced;
    });
    const bool whole = QFileInfo(m_output).size() == m_bytes;
    m_allChecked = m_allChecked && whole;
    timing.note = whole ? "at the output" : "NOT at the output";
    flushAll();
    return timing;
}

void Bench::removeAll()
{
    for (const QString& path : {m_written, m_output, m_otherWritten})
        QFile::remove(path);
    flushAll();
}

// One result in the output's folder tree, no earlier result: our placing and mv move the same file.
void Bench::sameFileSystem(int round, Row* ours, Row* mv)
{
    removeAll();
    if (!copyOfInput(m_written))
        return;
    const auto runOurs = [&] {
        ours->rounds.push_back(ourMove(m_written));
        FilePlacement::renameOver(m_output, m_written);
    };
    const auto runMv = [&] {
        mv->rounds.push_back(toolRun("/bin/mv", {m_written, m_output}));
        FilePlacement::renameOver(m_output, m_written);
    };
    if (round % 2) {
        runOurs();
        runMv();
    } else {
        runMv();
        runOurs();
    }
    removeAll();
}

// A result in /dev/shm, the output on the disk: our placing copies it (and flushes it); so does cp.
void Bench::acrossFileSystems(int round, Row* ours, Row* cp, Row* cpSync)
{
    removeAll();
    const auto runOurs = [&] {
        if (!copyOfInput(m_otherWritten))
            return;
        ours->rounds.push_back(ourMove(m_otherWritten));
        removeAll();
    };
    const auto runCp = [&] {
        if (!copyOfInput(m_otherWritten))
            return;
        cp->rounds.push_back(toolRun("/bin/cp", {m_otherWritten, m_output}));
        QFile::remove(m_output);
        flushAll();
        cpSync->rounds.push_back(toolRun("/bin/cp", {m_otherWritten, m_output}, true));
        removeAll();
    };
    if (round % 2) {
        runOurs();
        runCp();
    } else {
        runCp();
        runOurs();
    }
}

// A second result of the same input at the same output: ours replaces its own earlier result, which
// goes; mv replaces a file of the same size.
void Bench::rerun(int round, Row* ours, Row* mv)
{
    removeAll();
    QString failure;
    const auto placeEarlier = [&] {
        return ResultPlacement::place(ResultPlacement::How::Move, m_written, m_input, m_output, nullptr,
                                      &failure) == m_output;
    };
    const auto runOurs = [&] {
        if (!copyOfInput(m_written))
            return;
        ours->rounds.push_back(ourMove(m_written));
    };
    const auto runMv = [&] {
        if (!copyOfInput(m_written))
            return;
        mv->rounds.push_back(toolRun("/bin/mv", {m_written, m_output}));
    };
    if (round % 2) {
        if (!copyOfInput(m_written) || !placeEarlier())
            return;
        flushAll();
        runOurs();
        runMv();
    } else {
        if (!copyOfInput(m_output))
            return;
        runMv();
        // The file mv left at the output becomes our earlier result.
        FilePlacement::renameOver(m_output, m_written);
        if (!placeEarlier())
            return;
        flushAll();
        runOurs();
    }
    removeAll();
}

// A keep of the input onto the output (a copy on the settler's thread), cancelled once its copy is at
// the passing name with some bytes, or at once. The note says when the settler's thread had ended and
// that nothing was placed.
void Bench::cancel(bool atOnce, Row* row)
{
    removeAll();
    const QString passing = FilePlacement::passingName(m_output);
    ResultSettler settler(nullptr);
    settler.keep("video", m_input, m_output, "kept for the benchmark");
    if (!atOnce) {
        QElapsedTimer waited;
        waited.start();
        // A small input is at most a quarter copied; an ended copy ends the wait too.
        const qint64 begun = std::min(kCancelAfterBytes, m_bytes / 4);
        while (QFileInfo(passing).size() < begun && !QFileInfo::exists(m_output) &&
               waited.elapsed() < kToolWaitMs)
            QThread::msleep(1);
    }
    const qint64 copiedBytes = QFileInfo(passing).size();
    QElapsedTimer clock;
    clock.start();
    settler.cancel();
    Timing timing;
    timing.ms = clock.elapsed();
    // The thread was waited for up to kStopWaitMs; after that it ends by itself and removes its
    // passing file.
    while (QFileInfo::exists(passing) && clock.elapsed() < kToolWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    const qint64 goneMs = clock.elapsed();
    const bool nothingPlaced = !QFileInfo::exists(m_output) && !QFileInfo::exists(passing);
    m_allChecked = m_allChecked && nothingPlaced;
    timing.note = QString("%1 MiB copied; thread %2; passing file gone after %3 ms; %4")
                      .arg(copiedBytes / kBlock)
                      .arg(timing.ms < ResultSettler::kStopWaitMs ? "ended within cancel" : "left running")
                      .arg(goneMs)
                      .arg(nothingPlaced ? "nothing placed" : "SOMETHING PLACED");
    row->rounds.push_back(timing);
    removeAll();
}

QString milliseconds(qint64 ms)
{
    return ms < 0 ? QString("failed") : QString::number(ms);
}

void printRounds(const Row& row)
{
    for (size_t i = 0; i < row.rounds.size(); ++i) {
        const Timing& t = row.rounds[i];
        std::printf("%-26s %-30s %5zu %8s %13s  %s\n", qPrintable(row.what), qPrintable(row.way), i + 1,
                    qPrintable(milliseconds(t.ms)), qPrintable(t.lockMs < 0 ? "-" : milliseconds(t.lockMs)),
                    qPrintable(t.note));
    }
}

struct Summary {
    qint64 best = -1;
    qint64 median = -1;
    qint64 longestLock = -1;
};

Summary summaryOf(const Row& row)
{
    std::vector<qint64> times;
    Summary summary;
    for (const Timing& t : row.rounds) {
        if (t.ms >= 0)
            times.push_back(t.ms);
        summary.longestLock = std::max(summary.longestLock, t.lockMs);
    }
    if (times.empty())
        return summary;
    std::sort(times.begin(), times.end());
    summary.best = times.front();
    summary.median = times[times.size() / 2];
    return summary;
}

void printSummary(const Row& row)
{
    const Summary s = summaryOf(row);
    std::printf("| %s | %s | %s | %s | %s |\n", qPrintable(row.what), qPrintable(row.way),
                qPrintable(milliseconds(s.best)), qPrintable(milliseconds(s.median)),
                qPrintable(s.longestLock < 0 ? "-" : milliseconds(s.longestLock)));
}

bool otherDevice(const QString& a, const QString& b)
{
    struct stat first {
    };
    struct stat second {
    };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev != second.st_dev;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 3;
    const int megabytes = argc > 2 ? QString(argv[2]).toInt() : 2048;
    QTemporaryDir disk(QString(kDiskFolder) + "/bench-placement-XXXXXX");
    QTemporaryDir other(QString(kOtherFileSystem) + "/bench-placement-XXXXXX");
    if (!disk.isValid() || !other.isValid() || !otherDevice(disk.path(), other.path())) {
        std::fprintf(stderr, "need a folder in %s and one in %s, on two file systems\n", kDiskFolder,
                     kOtherFileSystem);
        return 1;
    }
    TestEnv::isolate(disk);
    QDir().mkpath(QFileInfo(PlacedResults::filePath()).path());
    Bench bench(disk.path(), other.path(), megabytes);
    if (!bench.ready()) {
        std::fprintf(stderr, "cannot write the %d MiB input in %s\n", megabytes, qPrintable(disk.path()));
        return 1;
    }

    Row sameOurs{"same file system", "ResultPlacement::place", {}};
    Row sameMv{"same file system", "/bin/mv", {}};
    Row acrossOurs{"across file systems", "ResultPlacement::place", {}};
    Row acrossCp{"across file systems", "/bin/cp", {}};
    Row acrossCpSync{"across file systems", "/bin/cp + /bin/sync -d", {}};
    Row rerunOurs{"over its earlier result", "ResultPlacement::place", {}};
    Row rerunMv{"over its earlier result", "/bin/mv over a file", {}};
    Row cancelDuring{"cancel during the copy", "ResultSettler::cancel", {}};
    Row cancelAtOnce{"cancel at once", "ResultSettler::cancel", {}};
    for (int round = 1; round <= rounds; ++round) {
        bench.sameFileSystem(round, &sameOurs, &sameMv);
        bench.acrossFileSystems(round, &acrossOurs, &acrossCp, &acrossCpSync);
        bench.rerun(round, &rerunOurs, &rerunMv);
        bench.cancel(false, &cancelDuring);
        bench.cancel(true, &cancelAtOnce);
    }

    const std::vector<const Row*> rows{&sameOurs,  &sameMv,  &acrossOurs,   &acrossCp,    &acrossCpSync,
                                       &rerunOurs, &rerunMv, &cancelDuring, &cancelAtOnce};
    std::printf("A %d MiB result (random bytes) takes its output's name; %d rounds, ours and the tool "
                "taking turns to go first\n",
                megabytes, rounds);
    std::printf("%-26s %-30s %5s %8s %13s  %s\n", "case", "way", "round", "ms", "lock wait ms", "check");
    for (const Row* row : rows)
        printRounds(*row);
    std::printf("\n| case | way | best ms | median ms | longest lock wait ms |\n|---|---|---|---|---|\n");
    for (const Row* row : rows)
        printSummary(*row);
    const Summary same = summaryOf(sameOurs);
    const Summary mv = summaryOf(sameMv);
    const Summary across = summaryOf(acrossOurs);
    const Summary cp = summaryOf(acrossCp);
    const Summary cpSync = summaryOf(acrossCpSync);
    std::printf("\nmedians: place - mv = %lld ms; place / cp = %.2f; place / (cp + sync -d) = %.2f\n",
                static_cast<long long>(same.median - mv.median),
                cp.median > 0 ? double(across.median) / double(cp.median) : 0.0,
                cpSync.median > 0 ? double(across.median) / double(cpSync.median) : 0.0);
    std::printf("The lock wait is the longest a thread beside it waited for PlacedResults::lock() (taken "
                "again every millisecond).\n");
    return bench.allChecked() ? 0 : 1;
}
