#include <future>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "FileIdentity.h"
#include "FileLock.h"
#include "FilePlacement.h"
#include "LockProbe.h"
#include "OutputPaths.h"
#include "PathKey.h"
#include "PlacedResults.h"
#include "ResultPlacement.h"
#include "ResultSettler.h"
#include "TestEnv.h"
#include "TestFolder.h"

namespace
{
// A large result, as a long video gives: a sparse file is enough, its bytes are read all the same.
const qint64 kLargeBytes = 2LL * 1024 * 1024 * 1024;
// A folder on the machine's memory file system, which no rename from the test folder reaches.
const char* const kOtherFileSystem = "/dev/shm";

bool writeLarge(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("head") == 4 && file.resize(kLargeBytes);
}

// Blocks until the file that `watch` (inotify) watches was read and closed by someone (at most a minute).
bool waitForReadOf(int watch)
{
    pollfd ready{watch, POLLIN, 0};
    char events[4096];
    return ::poll(&ready, 1, 60000) == 1 && ::read(watch, events, sizeof events) > 0;
}
} // namespace

// The placing of a result, as other jobs and programs see it: the record's lock is held only for
// quick steps, a stop ends the placing at once, and an earlier result that changes after it was checked
// is not replaced.
class ResultPlacementTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { OutputPaths::reset(); }
    void lockIsNeverHeldLong_data();
    void lockIsNeverHeldLong();
    void cancelDuringSettleReturnsAtOnce();
    void earlierResultEditedBeforeTheLockIsKept();
};

void ResultPlacementTest::lockIsNeverHeldLong_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("over its own earlier result") << "rerun";
    QTest::newRow("from another file system") << "across";
    QTest::newRow("as a kept input") << "kept";
}

void ResultPlacementTest::lockIsNeverHeldLong()
{
    QFETCH(QString, how);
    TestFolder folder;
    QVERIFY(folder.isValid() && QDir().mkpath(QFileInfo(PlacedResults::filePath()).path()));
    QTemporaryDir other(QString(kOtherFileSystem) + "/vx-placement-XXXXXX");
    QVERIFY2(other.isValid(), "no folder can be made in /dev/shm");
    const QString input = folder.filePath("clip.mp4");
    const QString output = folder.filePath("c_clip.mp4");
    QString written = folder.filePath("written.mp4");
    QVERIFY(writeLarge(input));
    QString failure;
    if (how == "rerun") {
        QVERIFY(writeLarge(written));
        QCOMPARE(
            ResultPlacement::place(ResultPlacement::How::Move, written, input, output, nullptr, &failure),
            output);
    } else if (how == "across") {
        written = other.filePath("written.mp4");
    }
    if (how != "kept")
        QVERIFY(writeLarge(written));

    LockProbe probe;
    const auto placeHow = how == "kept" ? ResultPlacement::How::CopyInput : ResultPlacement::How::Move;
    const QString placed =
        ResultPlacement::place(placeHow, how == "kept" ? input : written, input, output, nullptr, &failure);
    const qint64 longestWaitMs = probe.stop();
    QCOMPARE(placed, output);
    QCOMPARE(QFileInfo(output).size(), kLargeBytes);
    QVERIFY2(longestWaitMs < 1000, qPrintable(QString("the lock was waited for %1 ms").arg(longestWaitMs)));
}

void ResultPlacementTest::cancelDuringSettleReturnsAtOnce()
{
    TestFolder folder;
    QVERIFY(folder.isValid() && QDir().mkpath(QFileInfo(PlacedResults::filePath()).path()));
    const QString input = folder.filePath("clip.mp4");
    const QString output = folder.filePath("c_clip.mp4");
    QVERIFY(writeLarge(input));
    QVERIFY(TestEnv::writeFile(output, "an earlier result"));
    QVERIFY(PlacedResults::record(output, input));

    ResultSettler settler(nullptr);
    int told = 0;
    connect(&settler, &ResultSettler::settled, this, [&told] { ++told; });
    settler.keep("video", input, output, "the result is not smaller");
    QElapsedTimer cancelling;
    cancelling.start();
    settler.cancel();
    QVERIFY2(cancelling.elapsed() < 1000, qPrintable(QString("cancel took %1 ms").arg(cancelling.elapsed())));

    // Nothing is placed after the cancel, and nothing of the copy is left.
    QTRY_VERIFY(!QFileInfo::exists(FilePlacement::passingName(output)));
    QCOMPARE(TestEnv::bytesOf(output), QByteArray("an earlier result"));
    QCoreApplication::processEvents();
    QCOMPARE(told, 0);
}

void ResultPlacementTest::earlierResultEditedBeforeTheLockIsKept()
{
    TestFolder folder;
    QVERIFY(folder.isValid() && QDir().mkpath(QFileInfo(PlacedResults::filePath()).path()));
    const QString input = folder.filePath("a.png");
    const QString output = folder.filePath("c_a.png");
    QVERIFY(TestEnv::writeFile(input, "picture"));
    QVERIFY(TestEnv::writeFile(output, "first result"));
    // A line as earlier versions wrote it: its digest is checked, so the check is seen reading the file.
    const QByteArray line = QString("{\"input\":\"%1\",\"output\":\"%2\",\"sha256\":\"%3\"")
                                .arg(QFileInfo(input).canonicalFilePath(), PathKey::of(output),
                                     QString(PlacedResults::digestOf(output)))
                                .toUtf8();
    const FileIdentity earlier = FileIdentity::of(output);
    QVERIFY(TestEnv::writeFile(PlacedResults::filePath(),
                               line + QString(",\"device\":%1,\"inode\":%2,\"size\":%3,\"modified\":%4}\n")
                                          .arg(earlier.device())
                                          .arg(earlier.inode())
                                          .arg(earlier.size())
                                          .arg(earlier.modifiedNs())
                                          .toUtf8()));
    const int watch = ::inotify_init1(IN_CLOEXEC);
    QVERIFY(watch >= 0 &&
            ::inotify_add_watch(watch, QFile::encodeName(output).constData(), IN_CLOSE_NOWRITE) >= 0);
    QVERIFY(TestEnv::writeFile(folder.filePath("written.png"), "second result"));

    auto held = PlacedResults::lock();
    QVERIFY(held->isLocked());
    QString failure;
    std::future<QString> placing = std::async(std::launch::async, [&] {
        return ResultPlacement::place(ResultPlacement::How::Move, folder.filePath("written.png"), input,
                                      output, nullptr, &failure);
    });
    // Checked and found unchanged, the earlier result is edited before the placing gets the lock.
    QVERIFY(waitForReadOf(watch));
    ::close(watch);
    QVERIFY(TestEnv::writeFile(output, "first result, saved again by the user"));
    held.reset();

    QCOMPARE(placing.get(), folder.filePath("c_a_2.png"));
    QCOMPARE(TestEnv::bytesOf(output), QByteArray("first result, saved again by the user"));
    QCOMPARE(TestEnv::bytesOf(folder.filePath("c_a_2.png")), QByteArray("second result"));
}

QTEST_GUILESS_MAIN(ResultPlacementTest)
#include "tst_resultplacement.moc"
