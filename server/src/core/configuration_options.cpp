// The command line: getopt_long over the option table, and the usage text.

#include "core/configuration.h"

#include "core/console_text.h"
#include "core/utils.h"

#include <getopt.h>

#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

// Options without a short letter.
enum LongOnlyOption : int {
    // Starts above every character value, so that these results of getopt_long cannot collide with
    // a short letter.
    kCapturePathOption = 1000,
    kAnalyzedCapturePathOption,
    kFromManagerOption,
};

// "-r" takes an argument, but no option handles it.
constexpr const char* kShortOptions = "bvha:d:i:p:f:c:m:l:r:";

// With a null flag field, getopt_long returns the last field, so a long option and its short
// letter reach the same case in applyOption. The all-zero entry ends the table.
const option kLongOptions[] = {
    {"bindall", no_argument, nullptr, 'b'},
    {"version", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"host", required_argument, nullptr, 'a'},
    {"database", required_argument, nullptr, 'd'},
    {"interface", required_argument, nullptr, 'i'},
    {"port", required_argument, nullptr, 'p'},
    {"captures", required_argument, nullptr, 'f'},
    {"capture-path", required_argument, nullptr, kCapturePathOption},
    {"analyze-capture-path", required_argument, nullptr, kAnalyzedCapturePathOption},
    {"config", required_argument, nullptr, 'c'},
    {"mode", required_argument, nullptr, 'm'},
    {"loglevel", required_argument, nullptr, 'l'},
    {"from-manager", no_argument, nullptr, kFromManagerOption},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

namespace {

// Ends the run from inside the option handling, once the settings are no
// longer locked.
struct EarlyExit {
    // Becomes the exit code of the process: 0 after help or version, -1 after a refused option,
    // which a POSIX shell sees as 255.
    int status;
};

}  // namespace

// Returns whether the settings are valid, or does not return at all. std::exit does not unwind the
// stack, so calling it inside the block would leave mutex_ held while exit handlers and static
// destructors run; the status is therefore carried out of the block first.
bool Configuration::parseCommandLine(int argc, char* argv[]) {
    std::optional<int> exitStatus;
    bool valid = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            valid = parseLocked(argc, argv);
        } catch (const EarlyExit& early) {
            exitStatus = early.status;
        }
    }
    if (exitStatus) {
        std::exit(*exitStatus);
    }
    return valid;
}

// Options apply in the order given, and the later one wins. "-p 5000 -c x.yml" loses port 5000,
// because 'c' resets the port, while "-c x.yml -p 5000" keeps it. Validation runs once, after the
// last option, so checks that combine several settings see them all. The caller holds mutex_.
bool Configuration::parseLocked(int argc, char* argv[]) {
    optind = 0;  // a fresh scan, also when called again
    while (true) {
        const int option = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
        if (option == -1) {
            break;
        }
        // kShortOptions does not start with a colon, so a missing argument comes back as '?' just
        // like an unknown option.
        if (option == '?' || option == ':') {
            printLine("[Set Up] Unrecognized option. Unable to continue");
            printUsage();
            throw EarlyExit{-1};
        }
        applyOption(option, optarg);
    }
    return validateLocked();
}

// Changes settings_ with mutex_ held by parseCommandLine, so nothing called from here may lock it
// again. An option that must end the run throws EarlyExit instead of exiting. A null argument, as
// for "-b", is read as empty text.
void Configuration::applyOption(int option, const char* argument) {
    const std::string text = argument != nullptr ? argument : "";
    // Overwritten by each option; validateLocked quotes it when the interface is invalid.
    lastOptionArgument_ = text;
    switch (option) {
    case 'b':
        settings_.bindAll = true;
        break;
    case 'v':
        printVersion();
        throw EarlyExit{0};
    case 'h':
        printUsage();
        throw EarlyExit{0};
    case 'a':
        settings_.host = text;
        break;
    case 'd':
        settings_.databasePath = toAbsolutePath(text);
        break;
    case 'i':
        // Builds a new interface, so nothing of one given earlier remains.
        settings_.interface.emplace();
        settings_.interface->setName(text);
        break;
    case 'p':
        // atoi gives 0 for text that is not a number, so "abc" becomes port 0, which
        // validateLocked replaces with the default port.
        settings_.port = static_cast<uint32_t>(std::atoi(text.c_str()));
        break;
    case 'f':
        settings_.capturesRoot = toAbsolutePath(text);
        break;
    case kCapturePathOption:
        settings_.capturePath = toAbsolutePath(text);
        break;
    case kAnalyzedCapturePathOption:
        settings_.analyzedCapturePath = toAbsolutePath(text);
        break;
    case 'c':
        // The reset comes before loading, so keys absent from the file get the defaults instead of
        // values from earlier options. The host and the captures paths are not part of the reset
        // and keep earlier values unless the file sets them.
        setDefaults();
        settings_.configFilePath = toAbsolutePath(text);
        settings_.configFileGiven = true;
        if (!loadYaml(settings_.configFilePath)) {
            printLine("[Set Up] Your current configuration file (" + settings_.configFilePath +
                      ") does not exist or the yaml is wrong");
            throw EarlyExit{-1};
        }
        break;
    case 'm':
        // The run ends here, before validateLocked, whose own test of the mode only asks whether
        // it is empty.
        if (!isValidMode(text)) {
            settings_.mode = "invalid";
            printLine("[Set Up] Invalid run mode '" + text + "', unable to continue");
            throw EarlyExit{-1};
        }
        settings_.mode = text;
        break;
    case 'l':
        setLogLevelLocked(text);
        break;
    case kFromManagerOption:
        settings_.fromManager = true;
        break;
    default:
        // As written this ended the run with status 0, reporting success for
        // a command line it refused.
        printLine(std::string("[Set Up] Unknown option -'") + static_cast<char>(option) + "': Exiting");
        throw EarlyExit{-1};
    }
}

// Resets only the fields listed. A new setting that a configuration file should start afresh has
// to be added here too. The caller holds mutex_.
void Configuration::setDefaults() {
    settings_.bindAll = false;
    settings_.configFileGiven = false;
    // Makes the next validation fill in the captures paths that are still empty, by then from the
    // root the file may have given.
    settings_.capturesTreeComplete = false;
    settings_.port = kDefaultPort;
    settings_.databasePath = installFolder_ + "/ambrel-cv.db";
    settings_.mode = "invalid";
    settings_.logLevel = LogNormal;
    settings_.interface.reset();
    // Replaces the list instead of adding to it, so repeated resets do not pile up addresses.
    settings_.elasticsearchAddresses.assign(std::begin(kDefaultElasticsearchAddresses),
                                            std::end(kDefaultElasticsearchAddresses));
}

void Configuration::printVersion() { printLine(std::string("corvane v.") + kVersion); }

// The table holds only literals, while the version line is put together at run time, so a null
// entry marks its place and printVersion fills it. The loop runs over the whole array; null does
// not end it.
void Configuration::printUsage() {
    static const char* const kLines[] = {
        "Halvorn",
        "Corvane @ Ambrel",
        nullptr,  // the version line
        "Usage:\n corvane <options> --mode <mode>",
        "The configuration file parameter is optional, if it is not provided, options from command line will be used",
        "Commands:",
        "--mode            | Select a valid mode. List Below",
        "--host            | Bind to your IPv4 Address (if --interface specified as well, --host will be used)",
        "--interface       | Bind to this interface instead of selecting an IP Address",
        "--bindall         | Bind to all interfaces. Done by default (no value required)",
        "--port            | Bind server to this port - must be an integer",
        "--database        | Path to the database file (.db) for corvane internals",
        "--captures        | Path to captures directory tree for Ambrel",
        "--capture-path    | Path to capture directory for Ambrel",
        "--analyze-capture-path\t| Path to analyzed capture directory for Ambrel",
        "--loglevel        | Select a log level [trace,debug,info,normal,warning or error]. 'normal' is selected as "
        "default",
        "--config          | Path to .yml format configuration file (other options will be ignored)",
        "--help            | Print help and exit",
        "--version         | Print version and exit",
        "Modes (mandatory argument):",
        "[daemon]          | Start server in the background (Usage for config files and external calls)",
        "[start]           | Start server in the background (Only when running Corvane from CLI)",
        "[stop]            | Stop server running in background",
        "[debug]           | Start server in console, debugging purposes",
        "[cleanup]         | Clear database at the given path in config file and exit",
    };
    for (const char* line : kLines) {
        if (line == nullptr) {
            printVersion();
        } else {
            printLine(line);
        }
    }
}
