#include "Interrupts.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

#include "OutputFile.h"

namespace {
std::atomic<int> received{0};
std::mutex mutex;
std::condition_variable woken;

void Arrived(int signal) {
    int none = 0;
    if (!received.compare_exchange_strong(none, signal)) Interrupts::DieBy(signal);  // the second one
    std::lock_guard<std::mutex> lock(mutex);
    woken.notify_all();
}

#if !defined(_WIN32)
// The signals that end a run, less those the caller set to be ignored (nohup,
// a background job of a script): those keep being ignored.
sigset_t Watched() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&set, signal);
    }
    return set;
}

sigset_t watched;

// A plain thread that waits for the signals, so that what they trigger may
// take locks and remove files, which a signal handler may not.
void Watch() {
    const sigset_t set = watched;
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) Arrived(signal);
    }
}
#else
// The console's Ctrl-C comes on a thread of its own, where locks are allowed.
void OnSignal(int signal) {
    std::signal(signal, OnSignal);
    Arrived(signal);
}
#endif
}  // namespace

namespace Interrupts {
void Start() {
#if !defined(_WIN32)
    std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit is then a write error, like a full disk
    watched = Watched();
    const sigset_t set = watched;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every thread started from here inherits the mask
    try {
        std::thread(Watch).detach();
    } catch (const std::system_error&) {
        // No thread to watch with: the signals keep their default action,
        // which still leaves nothing but a temporary file behind.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
#else
    for (const int signal : {SIGINT, SIGTERM, SIGBREAK})
        if (std::signal(signal, OnSignal) == SIG_IGN) std::signal(signal, SIG_IGN);
#endif
}

int Received() { return received.load(); }

int WaitFor(const std::function<bool()>& finished) {
    std::unique_lock<std::mutex> lock(mutex);
    woken.wait(lock, [&] { return received.load() != 0 || finished(); });
    return received.load();
}

void Wake() {
    std::lock_guard<std::mutex> lock(mutex);
    woken.notify_all();
}

void DieBy(int signal) {
    AbandonTemporaryFiles();
    std::fflush(stdout);
#if !defined(_WIN32)
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);  // to this thread alone, where the signal is now unblocked
#endif
    // Windows has no death by a signal (its default action exits with 3,
    // which means a failed write here): the shells' 128 + signal instead.
    std::_Exit(128 + signal);
}
}  // namespace Interrupts
