#pragma once

#include <atomic>
#include <thread>

#include <QtGlobal>

// Takes the record of placed results' lock (PlacedResults::lock) again and again on a thread of its
// own, as the placing of another job would, from its making until stop(); tells the longest it waited.
class LockProbe
{
public:
    LockProbe();
    ~LockProbe();
    LockProbe(const LockProbe&) = delete;
    LockProbe& operator=(const LockProbe&) = delete;

    // Ends the probing; the longest wait for the lock, in milliseconds.
    qint64 stop();

private:
    void run();

    std::atomic_bool m_stop{false};
    std::atomic<qint64> m_longestWaitMs{0};
    std::thread m_thread;
};
