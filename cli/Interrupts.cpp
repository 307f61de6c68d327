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
sigset_t Watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// A plain thread that waits for the signals, so that what they trigger may
// take locks and remove files, which a signal handler may not.
void Watch() {
    const sigset_t set = Watched();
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
    const sigset_t set = Watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // every thread started from here inherits the mask
    try {
        std::thread(Watch).detach();
    } catch (const std::system_error&) {
        // No thread to watch with: the signals keep their default action,
        // which still leaves nothing but a temporary file behind.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
#else
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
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
    std::signal(signal, SIG_DFL);
#if !defined(_WIN32)
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
#endif
    std::raise(signal);  // to this thread alone, where the signal is now unblocked
    std::_Exit(128 + signal);
}
}  // namespace Interrupts
