// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/temporary_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace convert {
namespace {

// Taken shared by each step that makes, renames or removes a temporary
// file, and for good by the cleaner: writers first, so that a stream of
// steps cannot keep it out.
pthread_rwlock_t steps_lock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;

class Step {
public:
    Step() { pthread_rwlock_rdlock(&steps_lock); }
    ~Step() { pthread_rwlock_unlock(&steps_lock); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

std::mutex names_mutex;
std::unordered_set<std::string> names;

void record(const std::string& name) {
    std::lock_guard lock(names_mutex);
    names.insert(name);
}

void forget(const std::string& name) {
    std::lock_guard lock(names_mutex);
    names.erase(name);
}

pthread_t cleaner;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void clean_up() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals) sigaddset(&set, s);
    int signal_number = 0;
    while (sigwait(&set, &signal_number) != 0) {
    }
    // No step starts or is under way from here on.
    pthread_rwlock_wrlock(&steps_lock);
    {
        std::lock_guard lock(names_mutex);
        for (const std::string& name : names) unlink(name.c_str());
    }
    std::signal(signal_number, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

// SIGPIPE comes to the thread that wrote: handed on to the cleaner.
void hand_on(int signal_number) {
    pthread_kill(cleaner, signal_number);
}

// "STEM." and six letters or digits, not yet in use.
std::string fresh_name(const std::string& stem) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[6];
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
        for (uint8_t& r : random) r = uint8_t(std::rand());
    std::string name = stem + ".";
    for (uint8_t r : random) name += letters[r % 62];
    return name;
}

}  // namespace

void remove_temporary_files_on_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        sigset_t set;
        sigemptyset(&set);
        for (int s : ending_signals) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread thread(clean_up);
        cleaner = thread.native_handle();
        thread.detach();
        struct sigaction action {};
        action.sa_handler = hand_on;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        pthread_sigmask(SIG_UNBLOCK, &pipe_only, nullptr);
    });
}

int create_temporary(const std::string& stem, std::string* name) {
    Step step;
    std::string made = stem + ".XXXXXX";
    const int fd = mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    record(made);
    *name = std::move(made);
    return fd;
}

bool link_temporary(int fd, const std::string& stem, std::string* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    Step step;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string made = fresh_name(stem);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, made.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            record(made);
            *name = std::move(made);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

int rename_temporary(const std::string& name, const std::string& path, bool replace) {
    Step step;
    const int result = replace ? rename(name.c_str(), path.c_str())
                               : rename_no_replace(name.c_str(), path.c_str());
    if (result == 0) forget(name);
    return result;
}

void remove_temporary(const std::string& name) {
    Step step;
    unlink(name.c_str());
    forget(name);
}

int rename_no_replace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST) return -1;
    // Neither: the file system can only rename.  renameat2 found no file
    // at to just now (it tells EEXIST before it asks the file system).
    return rename(from, to);
}

}  // namespace convert
