#include "LockProbe.h"

#include <algorithm>
#include <chrono>

#include <QElapsedTimer>

#include "FileLock.h"
#include "PlacedResults.h"

LockProbe::LockProbe()
    : m_thread([this] { run(); })
{
}

LockProbe::~LockProbe()
{
    stop();
}

qint64 LockProbe::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    return m_longestWaitMs;
}

void LockProbe::run()
{
    while (!m_stop) {
        QElapsedTimer waited;
        waited.start();
        const auto lock = PlacedResults::lock();
        m_longestWaitMs = std::max(m_longestWaitMs.load(), waited.elapsed());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
