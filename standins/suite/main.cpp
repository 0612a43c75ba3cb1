// Stand-in for the suite programs the manager starts that cannot be installed
// here. It acts by the name it is started under:
//
//   elasticsearch    starts two children named "java" in its process group
//                    that outlive it, and answers GET /_cluster/health on
//                    127.0.0.1 at "http.port" of $ES_CONFIG/elasticsearch.yml
//                    (default 9200)
//   grafana-server   serves one page at "http_addr":"http_port" of the file
//                    after "-config" (default 127.0.0.1:3000)
//   redis-server     only runs: the manager looks for a running process of
//                    that name before it starts the suite
//   any other name   (the capture server's place) only records and prints
//
// It appends what happened to it to the file named by
// $SUITE_STANDIN_RECORD, one line per event, each "<name> <pid> <event>":
//
//   arg <argument>      every argv entry after argv[0]
//   env <NAME>=<value>  the suite's variables it was given (ES_JAVA_OPTS,
//                       ES_CONFIG)
//   ready               arguments and variables recorded, SIGTERM handled
//   java <pid>          a java child started
//   serving <port>      its HTTP page or answer is up
//   end <how>           signal-<n>, exit-at-once, unusable-config
//
// Texts are escaped: bytes outside '!'..'~' and the backslash become \xNN.
//
// Per role (SERVER, DATABASE, DASHBOARD, REDIS, by the name above):
//   $SUITE_STANDIN_<ROLE>_STDOUT, _STDERR  files copied to standard output
//       and error as they are, $SUITE_STANDIN_CHUNK bytes per write (default
//       all at once) with a short pause between writes
//   $SUITE_STANDIN_<ROLE>_MODE  "stubborn" ignores SIGTERM; "exit-at-once"
//       ends right after printing
// Otherwise it runs until SIGTERM or SIGKILL. A java child ends by itself
// after $SUITE_STANDIN_JAVA_SECONDS (default 60), so none is left behind.

#include "record_text.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

int recordFd = -1;
std::string prefix;  // "<name> <pid> "
char signalLine[96];

void record(const std::string& event, const std::string& data = "") {
    if (recordFd < 0) {
        return;
    }
    const std::string line = prefix + event + (data.empty() ? "" : " " + standins::recordEscaped(data)) + "\n";
    // One write per line: lines of several programs never mix.
    (void)!::write(recordFd, line.data(), line.size());
}

[[noreturn]] void end(const std::string& how, int status) {
    record("end", how);
    std::exit(status);
}

void onTerminate(int) {
    (void)!::write(recordFd, signalLine, std::strlen(signalLine));
    ::_exit(0);
}

std::string environment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value == nullptr ? std::string() : value;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The value after "key" and a separator ('=' or ':') on a line of a simple
// configuration file; blanks around it dropped.
std::optional<std::string> configValue(const std::string& text, const std::string& key) {
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) {
            stop = text.size();
        }
        std::string line = text.substr(start, stop - start);
        start = stop + 1;
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        std::string rest = line.substr(key.size());
        rest.erase(0, rest.find_first_not_of(" \t"));
        if (rest.empty() || (rest[0] != '=' && rest[0] != ':')) {
            continue;
        }
        rest.erase(0, 1);
        rest.erase(0, rest.find_first_not_of(" \t"));
        rest.erase(rest.find_last_not_of(" \t\r") + 1);
        return rest;
    }
    return std::nullopt;
}

int portOf(const std::optional<std::string>& text, int fallback) {
    if (!text) {
        return fallback;
    }
    const int port = std::atoi(text->c_str());
    if (port <= 0 || port > 65535) {
        end("unusable-config", 1);
    }
    return port;
}

void copyOut(int fd, const std::string& path) {
    if (path.empty()) {
        return;
    }
    const std::string bytes = readFile(path);
    const long requested = std::atol(environment("SUITE_STANDIN_CHUNK").c_str());
    const size_t chunk = requested > 0 ? static_cast<size_t>(requested) : std::max<size_t>(1, bytes.size());
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        const size_t size = std::min(chunk, bytes.size() - at);
        size_t written = 0;
        while (written < size) {
            const ssize_t count = ::write(fd, bytes.data() + at + written, size - written);
            if (count <= 0) {
                return;
            }
            written += static_cast<size_t>(count);
        }
        if (at + size < bytes.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// A process in our group named "java" that waits to be ended.
void startJava() {
    const pid_t child = ::fork();
    if (child != 0) {
        if (child > 0) {
            record("java", std::to_string(child));
        }
        return;
    }
    ::prctl(PR_SET_NAME, "java", 0, 0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::dup2(null, fd);
    }
    ::signal(SIGTERM, SIG_DFL);
    const std::string seconds = environment("SUITE_STANDIN_JAVA_SECONDS");
    ::alarm(seconds.empty() ? 60 : static_cast<unsigned>(std::atoi(seconds.c_str())));
    for (;;) {
        ::pause();
    }
}

struct Page {
    std::string path;
    std::string type;
    std::string body;
};

MHD_Result answer(void* context, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char*, size_t*, void**) {
    const Page& page = *static_cast<const Page*>(context);
    const bool found = std::strcmp(method, "GET") == 0 && page.path == url;
    const std::string body = found ? page.body : "not found\n";
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, "Content-Type", found ? page.type.c_str() : "text/plain");
    const MHD_Result queued = MHD_queue_response(connection, found ? MHD_HTTP_OK : MHD_HTTP_NOT_FOUND, response);
    MHD_destroy_response(response);
    return queued;
}

struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};
using Daemon = std::unique_ptr<MHD_Daemon, DaemonStop>;

Daemon serve(const Page& page, const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        end("unusable-config", 1);
    }
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG,
                                          static_cast<uint16_t>(port), nullptr, nullptr, answer,
                                          const_cast<Page*>(&page), MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_END);
    if (daemon == nullptr) {
        end("cannot-listen", 1);
    }
    record("serving", std::to_string(port));
    return Daemon(daemon);
}

std::string argumentAfter(int argc, char** argv, const std::string& option) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (option == argv[i]) {
            return argv[i + 1];
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    const std::string role = name == "elasticsearch"    ? "DATABASE"
                             : name == "grafana-server" ? "DASHBOARD"
                             : name == "redis-server"   ? "REDIS"
                                                        : "SERVER";
    const std::string recordPath = environment("SUITE_STANDIN_RECORD");
    if (!recordPath.empty()) {
        recordFd = ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    prefix = name + " " + std::to_string(::getpid()) + " ";
    std::snprintf(signalLine, sizeof signalLine, "%send signal-%d\n", prefix.c_str(), SIGTERM);
    const std::string mode = environment("SUITE_STANDIN_" + role + "_MODE");
    ::signal(SIGTERM, mode == "stubborn" ? SIG_IGN : onTerminate);

    for (int i = 1; i < argc; ++i) {
        record("arg", argv[i]);
    }
    for (const char* variable : {"ES_JAVA_OPTS", "ES_CONFIG"}) {
        if (const char* value = std::getenv(variable); value != nullptr) {
            record("env", std::string(variable) + "=" + value);
        }
    }
    record("ready");

    // Children first: the HTTP daemon's thread must not be forked.
    if (role == "DATABASE") {
        startJava();
        startJava();
    }
    copyOut(STDERR_FILENO, environment("SUITE_STANDIN_" + role + "_STDERR"));
    copyOut(STDOUT_FILENO, environment("SUITE_STANDIN_" + role + "_STDOUT"));
    if (mode == "exit-at-once") {
        end("exit-at-once", 0);
    }

    Page page;
    Daemon daemon;
    if (role == "DATABASE") {
        const std::string settings = readFile(environment("ES_CONFIG") + "/elasticsearch.yml");
        page = {"/_cluster/health", "application/json",
                "{\"cluster_name\":\"ambrel\",\"status\":\"green\",\"timed_out\":false,\"number_of_nodes\":1}"};
        daemon = serve(page, "127.0.0.1", portOf(configValue(settings, "http.port"), 9200));
    } else if (role == "DASHBOARD") {
        const std::string settings = readFile(argumentAfter(argc, argv, "-config"));
        const std::string host = configValue(settings, "http_addr").value_or("");
        page = {"/", "text/html", "<!DOCTYPE html><html><head><title>Dashboard</title></head><body></body></html>\n"};
        daemon = serve(page, host.empty() ? "127.0.0.1" : host, portOf(configValue(settings, "http_port"), 3000));
    }
    for (;;) {
        ::pause();
    }
}
