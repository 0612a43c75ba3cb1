#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace nerivo::platform {

// How a child program starts: with only the standard streams it is given
// open (a descriptor some library opened without close-on-exec, or one
// another thread is just making, must not reach it), every signal at its
// default action and none blocked, whatever the starting thread had (the
// server ignores SIGPIPE and its threads block the stop signals; a child
// that inherits a blocked SIGTERM cannot be asked to end), and a small
// environment: kBaseVariables, the locale's LC_* and the variables the
// child is meant to read, not whatever the server was started with.
class ChildSpawn {
public:
    ChildSpawn();
    ~ChildSpawn();
    ChildSpawn(const ChildSpawn&) = delete;
    ChildSpawn& operator=(const ChildSpawn&) = delete;

    // fd becomes the child's stream (0, 1 or 2).
    void giveStream(int fd, int stream);
    // The child's stream opens path with flags.
    void openStream(const char* path, int flags, int stream);
    // In a session of its own, away from our terminal.
    void newSession();
    // The variables whose names begin with prefix reach the child too.
    void passVariables(const std::string& prefix);

    static constexpr const char* kBaseVariables[] = {"PATH", "HOME", "LANG", "LANGUAGE", "TZ", "TMPDIR"};

    // Starts program (a path, never looked up on PATH) with arguments, the
    // first one its name; 0 with pid set, or the error number.
    int spawn(const std::string& program, const std::vector<std::string>& arguments, pid_t& pid);

private:
    void note(int result);

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    short flags_ = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    int error_ = 0;
    std::vector<std::string> passedPrefixes_{"LC_"};
};

// name as found on PATH once (an absolute path), a name with a '/' as it
// is; "" when PATH holds no such program, so that a later start can never
// pick up one from the working folder.
std::string findProgram(const std::string& name);

}  // namespace nerivo::platform
