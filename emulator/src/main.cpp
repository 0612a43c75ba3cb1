// nerivo-emulator: stands in for the Nerivo kernel driver and the devices
// behind it, so that the library, the server and the manager run on Linux.

#include "control_channel.h"
#include "control_commands.h"
#include "device_server.h"
#include "devices_file.h"
#include "emulator_state.h"
#include "request_table.h"

#include "platform/control_device_protocol.h"

#include <getopt.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>

using namespace nerivo::emulator;

namespace {

void printHelp() {
    // The raw string is a printf pattern: a literal percent sign added to it must be doubled, and
    // the final %s receives the control command list.
    std::printf(R"(Usage: nerivo-emulator [options]
       nerivo-emulator ctl [--control PATH] '<json command>'

Emulates the driver's control device and the devices behind it. Requests
arrive on a Unix-domain socket, one connection per request.

Options:
  -s, --socket PATH      control device socket (default: $NERIVO_CONTROL_DEVICE,
                         else $XDG_RUNTIME_DIR/nerivo/VX8Control, else
                         /tmp/nerivo-<uid>/VX8Control); its folder is made 0700
  -c, --control PATH     control channel socket (default: <socket>.ctl)
  -d, --devices FILE     JSON devices file (default: two devices, ids 1 and 2:
                         model 0x4D without GPS and model 0x4F with GPS)
  -r, --capture-root DIR disk dumps may write only below DIR (default: /)
      --fast-firmware    firmware programming completes at the first poll
  -w, --workers N        threads serving requests (default 2)
      --client-deadline MS
                         a client's time in milliseconds to send its whole
                         request, and to take its whole reply (default 10000)
      --lenient          answer requests gated by a capability the device's
                         model lacks (by default they are refused and marked
                         "refused" in the request log)
  -v, --verbose          log every request on standard error
  -h, --help             this text

Devices file:
  {"devices": [ {"id": 1, "model": "0x4D"}, {"id": 2, "model": "0x4F", "gps": true} ]}
  Each device takes the keys listed under "Device keys" below.

The emulator runs until SIGINT or SIGTERM.

%s)",
                controlCommandsHelp());
}

// Every open event wait holds a connection: take all the descriptors the
// system allows.
void allowManyConnections() {
    // Only the soft limit is raised, up to the hard one, which needs no privilege. If either call
    // fails, the emulator carries on with the limit it has.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

// Sends one command to a running emulator and turns the answer into an exit code: 0 when its "ok"
// is true, 1 when it is false or missing or the exchange throws, 2 when no command was given.
// Scanning starts at 2 because argv[1] is "ctl"; of several commands the last one counts.
int runControlClient(int argc, char** argv, const std::string& defaultControl) {
    std::string control = defaultControl;
    std::string command;
    for (int i = 2; i < argc; ++i) {
        if ((std::strcmp(argv[i], "--control") == 0 || std::strcmp(argv[i], "-c") == 0) && i + 1 < argc) {
            control = argv[++i];
        } else {
            command = argv[i];
        }
    }
    if (command.empty()) {
        std::fprintf(stderr, "nerivo-emulator ctl: give a JSON command, e.g. '{\"cmd\":\"list\"}'\n");
        return 2;
    }
    try {
        std::string answer = sendControlLine(control, command);
        // Printed before parsing, so an answer that is not valid JSON still reaches the user
        // before the parse error is reported.
        std::printf("%s\n", answer.c_str());
        return nlohmann::json::parse(answer).value("ok", false) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nerivo-emulator ctl: %s\n", error.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    EmulatorOptions options;
    options.socketPath = nerivo::platform::controlDevicePath();

    // Handled before getopt_long, so the client form does its own argument parsing and never loads
    // devices or opens the emulator's sockets. Its default path is built the same way as the
    // emulator's own default below, so both meet without options.
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) {
        return runControlClient(argc, argv, options.socketPath + ".ctl");
    }

    // Options without a short letter get values from 1000 up, outside the range of a character, so
    // they cannot collide with a letter returned by getopt_long.
    enum { kFastFirmware = 1000, kLenient, kClientDeadline };
    const option longOptions[] = {
        {"socket", required_argument, nullptr, 's'},       {"control", required_argument, nullptr, 'c'},
        {"devices", required_argument, nullptr, 'd'},      {"capture-root", required_argument, nullptr, 'r'},
        {"fast-firmware", no_argument, nullptr, kFastFirmware}, {"workers", required_argument, nullptr, 'w'},
        {"verbose", no_argument, nullptr, 'v'},            {"help", no_argument, nullptr, 'h'},
        {"lenient", no_argument, nullptr, kLenient},       {"client-deadline", required_argument, nullptr, kClientDeadline},
        {nullptr, 0, nullptr, 0},
    };
    int choice;
    // A colon marks a letter that takes an argument. Long options with a short form return that
    // same letter, so both spellings reach one case; a new option with a short form needs an entry
    // in both tables.
    while ((choice = getopt_long(argc, argv, "s:c:d:r:w:vh", longOptions, nullptr)) != -1) {
        switch (choice) {
        case 's': options.socketPath = optarg; break;
        case 'c': options.controlPath = optarg; break;
        case 'd': options.devicesFile = optarg; break;
        case 'r': options.captureRoot = optarg; break;
        case kFastFirmware: options.fastFirmware = true; break;
        case kLenient: options.strict = false; break;
        case 'w':
            // atoi answers 0 for text that does not start with a number, and the range check below
            // then refuses it.
            options.workers = std::atoi(optarg);
            if (options.workers < 1 || options.workers > 256) {
                std::fprintf(stderr, "nerivo-emulator: --workers takes 1 to 256\n");
                return 2;
            }
            break;
        case kClientDeadline: {
            char* end = nullptr;
            const long milliseconds = std::strtol(optarg, &end, 10);
            // The end pointer catches input without digits and trailing text: "500ms" stops at "m"
            // and is refused. A number too large for long is clamped by strtol and fails the upper
            // bound.
            if (end == optarg || *end != '\0' || milliseconds < 1 || milliseconds > 3600000) {
                std::fprintf(stderr, "nerivo-emulator: --client-deadline takes 1 to 3600000 milliseconds\n");
                return 2;
            }
            options.clientDeadline = std::chrono::milliseconds(milliseconds);
            break;
        }
        case 'v': options.verbose = true; break;
        case 'h': printHelp(); return 0;
        default: std::fprintf(stderr, "Try 'nerivo-emulator --help'.\n"); return 2;
        }
    }
    // getopt_long moves plain arguments behind the options, so whatever is left from optind on was
    // not consumed by any option.
    if (optind < argc) {
        std::fprintf(stderr, "nerivo-emulator: unexpected argument '%s'\n", argv[optind]);
        return 2;
    }
    // Derived only after all options are parsed, so a custom --socket also moves the control
    // channel, whatever the order of the arguments.
    if (options.controlPath.empty()) {
        options.controlPath = options.socketPath + ".ctl";
    }
    if (options.captureRoot.empty()) {
        options.captureRoot = "/";
    }

    std::vector<VirtualDevice> devices;
    try {
        // Loaded before any socket is opened, so an unusable devices file ends the program with 1
        // and leaves nothing to undo.
        devices = options.devicesFile.empty() ? defaultDevices() : loadDevicesFile(options.devicesFile);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nerivo-emulator: %s\n", error.what());
        return 1;
    }

    // Signals are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before the server and control channel start: new threads inherit the mask. A
    // thread with these signals unblocked could receive one, and its default action would kill the
    // process instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a socket whose peer has closed then fails with EPIPE instead of ending the whole
    // process.
    signal(SIGPIPE, SIG_IGN);
    allowManyConnections();

    // Declared before the server and the control channel, which are constructed from it: locals
    // are destroyed in reverse order, so the state outlives both.
    EmulatorState state(options);
    // Devices are plugged in before the server starts, so the first client already finds them. The
    // vector's elements are moved from and must not be used afterwards.
    for (auto& device : devices) {
        state.plug(std::move(device));
    }
    DeviceServer server(state, buildRequestTable());
    ControlChannel control(state);
    // An exception from either start ends the program with 1; if control.start() throws, the
    // server has already started and is left to its destructor.
    try {
        server.start();
        control.start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nerivo-emulator: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "nerivo-emulator: serving %zu device(s) on %s (control: %s)\n", state.deviceIds().size(),
                 options.socketPath.c_str(), options.controlPath.c_str());

    int received = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives. Because the signal is collected
    // by an ordinary call, the shutdown below is free of the limits on signal handlers.
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "nerivo-emulator: stopping\n");
    // Stopped in the reverse order of starting, so control commands end before the device server
    // goes down.
    control.stop();
    server.stop();
    return 0;
}
