#pragma once

#include <QtGlobal>
#include <functional>

class QThreadPool;

// Work on pictures from outside (decoding, scaling, thumbnails) runs on
// worker threads, and a decode cannot be interrupted: a hostile picture
// within every bound may still take minutes of a core. Quitting waits at most
// kQuitWaitMs for such work, whatever pool it runs in, then leaves it
// running:
//
// - Work counts while a Running lives on its thread. Once quitting has begun
//   no new work is let in (Running::admitted() is false) and nothing is
//   handed to the main thread (post() refuses), so what is left running
//   never touches the application object being destroyed.
// - A Pool's threads are never destroyed while busy (a QThreadPool's
//   destructor would wait for them), and what is queued there and not
//   started is dropped at quit.
// - When work is left running, every library then loaded stays mapped to the
//   end of the process: the code a decode runs (an image plugin, its codec)
//   is never unloaded under it by the process's own clean-up.
//
// Quitting (QCoreApplication::aboutToQuit) calls stop(kQuitWaitMs) once any
// picture work has been asked for.
namespace PictureWork {

inline constexpr int kQuitWaitMs = 1000;

class Running {
public:
    Running();
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    // False once quitting has begun: the work must not start.
    bool admitted() const { return m_admitted; }

private:
    bool m_admitted;
};

// Threads for picture work, a few at a time.
class Pool {
public:
    explicit Pool(int maxThreads);
    // Waits for its work unless quitting has given up on it.
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Runs `work` on one of the pool's threads within a Running (not at all
    // once quitting has begun).
    void start(std::function<void()> work);

private:
    QThreadPool* m_threads;
};

// Picture work of no pool of its own (a picture the user picked, an
// animation's frames).
Pool& shared();

// Hands `delivery` to the main thread (queued), unless quitting has begun;
// false then, and it never runs. Safe on any thread.
bool post(std::function<void()> delivery);

// True once quitting has begun; decodes still running may end early.
[[nodiscard]] bool isStopping();

// Stops letting work in, drops what is queued, and waits at most waitMs for
// what is running. False when some was still running then: it is left
// running (see above) and nothing waits for it again.
[[nodiscard]] bool stop(int waitMs);

// Work running now, on any thread.
int runningCount();

// Waits at most waitMs until no picture work is queued in a Pool or running
// anywhere; false when some still was.
[[nodiscard]] bool waitForIdle(int waitMs);

// Follows QCoreApplication::aboutToQuit from now on (once an application
// exists); called by every Pool and Running.
void stopAtQuit();

} // namespace PictureWork
