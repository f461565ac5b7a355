#pragma once

#include <mutex>

#include <QObject>
#include <QString>
#include <QStringList>

// Says that a history file could not be read and was set aside, so that the user learns where its
// entries went: each setting aside is shown once, in the window's message dialog. Reports come from
// the history's writer thread: the window connects `setAside` queued, and asks `unshown` for the
// reports made before it was there.
class HistoryNotice : public QObject
{
    Q_OBJECT
public:
    static HistoryNotice& instance();

    // The history `file` could not be read; its bytes are kept as `keptAs`. Any thread.
    void report(const QString& file, const QString& keptAs);
    // The reports not shown yet, each as [file, keptAs], oldest first.
    QList<QStringList> unshown() const;
    // True for the first caller for `keptAs` only: the one that shows it.
    bool claimShowing(const QString& keptAs);

signals:
    void setAside(const QString& file, const QString& keptAs);

private:
    HistoryNotice() = default;

    mutable std::mutex m_mutex;
    QList<QStringList> m_unshown;
};
