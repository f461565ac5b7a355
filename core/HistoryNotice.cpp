#include "HistoryNotice.h"

HistoryNotice& HistoryNotice::instance()
{
    // Never destroyed: the history's writer may still report while the program exits.
    static HistoryNotice* notice = new HistoryNotice;
    return *notice;
}

void HistoryNotice::report(const QString& file, const QString& keptAs)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_unshown.append({file, keptAs});
    }
    emit setAside(file, keptAs);
}

QList<QStringList> HistoryNotice::unshown() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unshown;
}

bool HistoryNotice::claimShowing(const QString& keptAs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < m_unshown.size(); ++i) {
        if (m_unshown.at(i).value(1) == keptAs) {
            m_unshown.removeAt(i);
            return true;
        }
    }
    return false;
}
