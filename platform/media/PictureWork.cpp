#include "platform/media/PictureWork.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>
#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <link.h>
#include <vector>

#include "platform/base/Console.h"

namespace PictureWork {
namespace {

// Written with State::mutex held; read without it where a late answer does
// no harm. Constant-initialized and never destroyed.
std::atomic<bool> stopping{false};

struct State {
    QMutex mutex;
    QWaitCondition idle;
    int running = 0;
    std::vector<QThreadPool*> pools;
    QCoreApplication* followedApplication = nullptr;
};

// Never destroyed: work left running at quit counts itself out here up to
// the process's last instant.
State& state()
{
    static State* const shared = new State;
    return *shared;
}

// Every library loaded now stays mapped to the end of the process (the
// extra reference taken here is never given back): whatever code the work
// left running is in, no clean-up at exit unloads it.
void keepLoadedLibrariesMapped()
{
    std::vector<QByteArray> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<std::vector<QByteArray>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const QByteArray& name : names)
        (void)dlopen(name.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Stops letting work in and handing results over; true when nothing runs.
// With the state's mutex held.
bool closeGate()
{
    State& s = state();
    stopping = true;
    for (QThreadPool* pool : s.pools)
        pool->clear();
    return s.running == 0;
}

} // namespace

Running::Running()
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    m_admitted = !stopping;
    if (m_admitted)
        ++s.running;
}

Running::~Running()
{
    if (!m_admitted)
        return;
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    --s.running;
    s.idle.wakeAll();
}

Pool::Pool(int maxThreads)
    : m_threads(new QThreadPool)
{
    m_threads->setMaxThreadCount(maxThreads);
    State& s = state();
    {
        const QMutexLocker lock(&s.mutex);
        s.pools.push_back(m_threads);
    }
    stopAtQuit();
}

Pool::~Pool()
{
    State& s = state();
    {
        const QMutexLocker lock(&s.mutex);
        s.pools.erase(std::remove(s.pools.begin(), s.pools.end(), m_threads), s.pools.end());
    }
    m_threads->clear();
    // Once quitting has given up on the work, nothing waits for it again.
    if (m_threads->waitForDone(isStopping() ? 0 : kQuitWaitMs))
        delete m_threads;
    else
        keepLoadedLibrariesMapped();
}

void Pool::start(std::function<void()> work)
{
    stopAtQuit();
    m_threads->start([work = std::move(work)] {
        const Running running;
        if (running.admitted())
            work();
    });
}

Pool& shared()
{
    // Never destroyed, like the work it may leave running.
    static Pool* const pool = new Pool(2);
    return *pool;
}

bool post(std::function<void()> delivery)
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    QCoreApplication* application = QCoreApplication::instance();
    if (stopping || !application)
        return false;
    QMetaObject::invokeMethod(application, std::move(delivery), Qt::QueuedConnection);
    return true;
}

bool isStopping()
{
    return stopping;
}

bool stop(int waitMs)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    closeGate();
    const QDeadlineTimer deadline(std::max(0, waitMs));
    while (s.running > 0 && s.idle.wait(&s.mutex, deadline)) {
    }
    const int left = s.running;
    lock.unlock();
    if (left == 0)
        return true;
    keepLoadedLibrariesMapped();
    Console::log(QStringLiteral("Quitting without waiting further for %1 picture%2 still being read")
                     .arg(left)
                     .arg(left == 1 ? "" : "s"));
    return false;
}

int runningCount()
{
    State& s = state();
    const QMutexLocker lock(&s.mutex);
    return s.running;
}

bool waitForIdle(int waitMs)
{
    State& s = state();
    const QDeadlineTimer deadline(std::max(0, waitMs));
    std::vector<QThreadPool*> pools;
    {
        const QMutexLocker lock(&s.mutex);
        pools = s.pools;
    }
    for (QThreadPool* pool : pools)
        if (!pool->waitForDone(int(deadline.remainingTime())))
            return false;
    QMutexLocker lock(&s.mutex);
    while (s.running > 0 && s.idle.wait(&s.mutex, deadline)) {
    }
    return s.running == 0;
}

void stopAtQuit()
{
    State& s = state();
    QCoreApplication* application = QCoreApplication::instance();
    {
        const QMutexLocker lock(&s.mutex);
        if (!application || s.followedApplication == application)
            return;
        s.followedApplication = application;
    }
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] { (void)stop(kQuitWaitMs); });
    // An application destroyed without quitting (a test program's end) takes
    // no results from work still running either: post routines run first
    // thing in its destructor.
    qAddPostRoutine([] {
        State& s = state();
        QMutexLocker lock(&s.mutex);
        if (!closeGate()) {
            lock.unlock();
            keepLoadedLibrariesMapped();
        }
    });
}

} // namespace PictureWork
