// The program behind DOS exec: a host process started and waited for.
#include "pc/dos_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "pc/dos.h"

extern char** environ;

namespace pc {

namespace {

// Quotes have no special meaning, and runs of blanks yield no empty words. Null text gives an
// empty list.
std::vector<std::string> words_of(const char* text) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = text != nullptr ? text : "";; ++p) {
        // The terminator is handled like a blank, so the last word is stored before the loop ends.
        if (*p == '\0' || *p == ' ' || *p == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += *p;
        }
    }
    return words;
}

uint16_t error_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return dos::dos_file_not_found;
    case ENOMEM:
    case EAGAIN: return dos::dos_too_many_open_files;
    default: return dos::dos_access_denied;
    }
}

// Keyboard signals go to the child while the door waits for it, as system() does.
class IgnoreKeyboardSignals {
  public:
    // Signal dispositions belong to the whole process, so the previous ones are saved here and put
    // back by the destructor.
    IgnoreKeyboardSignals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &saved_int_);
        sigaction(SIGQUIT, &ignore, &saved_quit_);
    }
    ~IgnoreKeyboardSignals() {
        sigaction(SIGINT, &saved_int_, nullptr);
        sigaction(SIGQUIT, &saved_quit_, nullptr);
    }
    IgnoreKeyboardSignals(const IgnoreKeyboardSignals&) = delete;
    IgnoreKeyboardSignals& operator=(const IgnoreKeyboardSignals&) = delete;

  private:
    struct sigaction saved_int_ {};
    struct sigaction saved_quit_ {};
};

}  // namespace

int run_host_program(const char* program, const char* arguments, ExecHooks* hooks,
                     uint16_t& error) {
    error = dos::dos_ok;
    if (program == nullptr || *program == '\0') {
        error = dos::dos_file_not_found;
        return -1;
    }
    std::vector<std::string> words = words_of(arguments);
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must stay alive and unchanged until
    // the spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // Close-on-exec applies to this descriptor only; the copies that dup2 makes on 0 to 2 stay
    // open in the child.
    int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0) terminal = ::open("/dev/null", O_RDWR | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal >= 0)
        for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_adddup2(&actions, terminal, fd);
    // The door's own descriptors (the caller's socket, open files) stay behind.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // An ignored signal stays ignored across exec, and the spawn happens while this process
    // ignores both. Without the reset the child would not react to Ctrl-C. The signal mask is
    // inherited too, so it is emptied.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The hooks run as a pair even when the spawn fails. after_exec() comes once the inner block
    // has restored the keyboard signals.
    if (hooks != nullptr) hooks->before_exec();
    int result = -1;
    {
        IgnoreKeyboardSignals keyboard;
        pid_t child = -1;
        const int started =
            posix_spawnp(&child, program, &actions, &attributes, argv.data(), environ);
        // posix_spawnp returns the error number itself, so errno is not consulted.
        if (started != 0) {
            error = error_of(started);
        } else {
            int status = 0;
            // A signal handled here can interrupt the wait. Giving up then would leave status at
            // 0, which reads as a normal exit with code 0 while the child still runs.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFEXITED(status))
                result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status))
                result = 128 + WTERMSIG(status);
        }
    }
    if (hooks != nullptr) hooks->after_exec();

    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (terminal >= 0) ::close(terminal);
    return result;
}

}  // namespace pc
