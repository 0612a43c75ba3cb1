/*
 * Starts child processes through posix_spawn with a controlled set of streams, signals,
 * descriptors and variables. The constructor prepares the signal settings, the methods called
 * before spawn() add to the same action list and flags, and spawn() completes both and starts the
 * program. Errors on the way are kept in error_ and come out only as the result of spawn().
 * findProgram() stands apart and turns a bare name into the full path that spawn() needs, as
 * spawn() does not search PATH itself.
 */
#include "child_spawn.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace nerivo::platform {

namespace {

constexpr int kFirstInherited = STDERR_FILENO + 1;

#if !defined(__GLIBC_PREREQ) || !__GLIBC_PREREQ(2, 34)
// Without a close-from action: every descriptor open now above the
// standard streams, closed one by one in the child.
int closeOpenDescriptors(posix_spawn_file_actions_t* actions) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir("/proc/self/fd"), ::closedir);
    if (!folder) {
        return errno;
    }
    // The descriptor that reads the folder is itself listed there. It is closed when this function
    // returns, before the spawn, so it needs no action.
    const int own = ::dirfd(folder.get());
    while (const dirent* entry = ::readdir(folder.get())) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Passes over "." and "..", which are not numbers.
        if (*end == '\0' && end != entry->d_name && fd >= kFirstInherited && fd != own) {
            if (const int result = ::posix_spawn_file_actions_addclose(actions, static_cast<int>(fd))) {
                return result;
            }
        }
    }
    return 0;
}
#endif

// The "NAME=value" entries of environment a child gets: the base variables
// and those whose names begin with one of prefixes.
std::vector<std::string> childEnvironment(const char* const* environment, const std::vector<std::string>& prefixes) {
    std::vector<std::string> kept;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view name = text.substr(0, equals);
        const bool base = std::any_of(std::begin(ChildSpawn::kBaseVariables), std::end(ChildSpawn::kBaseVariables),
                                      [&](const char* known) { return name == known; });
        const bool prefixed = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
            // The name must be longer than the prefix: "ABC_" lets "ABC_X" through but not "ABC_"
            // itself. An empty prefix lets every named variable through.
            return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix;
        });
        if (base || prefixed) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

}  // namespace

ChildSpawn::ChildSpawn() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
    // A signal mask survives exec, so without this the child would start with whatever signals the
    // calling thread has blocked.
    sigset_t none;
    sigemptyset(&none);
    note(::posix_spawnattr_setsigmask(&attributes_, &none));
    // Caught signals fall back to their defaults at exec anyway; this takes
    // back the ignored ones too.
    sigset_t all;
    sigfillset(&all);
    note(::posix_spawnattr_setsigdefault(&attributes_, &all));
}

ChildSpawn::~ChildSpawn() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
}

// Keeps the first error; later results, good or bad, do not replace it.
void ChildSpawn::note(int result) {
    if (error_ == 0) {
        error_ = result;
    }
}

// The child carries out the actions in the order they were added: giving 5 to stream 1 and then 1
// to stream 2 sends both to what 5 refers to. fd must stay open until spawn().
void ChildSpawn::giveStream(int fd, int stream) {
    note(::posix_spawn_file_actions_adddup2(&actions_, fd, stream));
}

void ChildSpawn::openStream(const char* path, int flags, int stream) {
    note(::posix_spawn_file_actions_addopen(&actions_, stream, path, flags, 0));
}

void ChildSpawn::newSession() { flags_ |= POSIX_SPAWN_SETSID; }

void ChildSpawn::passVariables(const std::string& prefix) { passedPrefixes_.push_back(prefix); }

// Gives 0 or an error number, and pid counts only with 0. The first of the arguments is the name
// the child sees as its own, so an empty list is refused.
int ChildSpawn::spawn(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid) {
    if (arguments.empty()) {
        return EINVAL;
    }
    // Last, after the streams were put in place from descriptors above them.
#if defined(__GLIBC_PREREQ) && __GLIBC_PREREQ(2, 34)
    note(::posix_spawn_file_actions_addclosefrom_np(&actions_, kFirstInherited));
#else
    note(closeOpenDescriptors(&actions_));
#endif
    // The signal mask and the default set take effect only if flags_ holds POSIX_SPAWN_SETSIGMASK
    // and POSIX_SPAWN_SETSIGDEF.
    note(::posix_spawnattr_setflags(&attributes_, flags_));
    if (error_ != 0) {
        return error_;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Kept in a local variable because envp points into these strings until the call is over.
    const std::vector<std::string> variables = childEnvironment(environ, passedPrefixes_);
    std::vector<char*> envp;
    for (const std::string& variable : variables) {
        envp.push_back(const_cast<char*>(variable.c_str()));
    }
    envp.push_back(nullptr);
    return ::posix_spawn(&pid, program.c_str(), &actions_, &attributes_, argv.data(), envp.data());
}

std::string findProgram(const std::string& name) {
    // A name with a slash is taken as a path and returned without a check that it exists.
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size() && !name.empty()) {
        // The last entry has no colon behind it, so its end is the end of the text. In
        // "/usr/bin:/bin" the entries are 0 to 8 and 9 to 13; start then becomes 14, past the size
        // of 13, and the loop ends.
        const size_t end = std::min(folders.find(':', start), folders.size());
        // An empty or relative entry depends on the working folder: never
        // searched.
        if (end > start && folders[start] == '/') {
            const std::string candidate = folders.substr(start, end - start) + "/" + name;
            struct stat status {};
            // Folders can carry the execute bit too, so access() alone would accept one. stat()
            // follows links, so a link to a program is found.
            if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return "";
}

}  // namespace nerivo::platform
