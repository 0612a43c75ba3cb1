// The command line and the YAML file of the built program: output, exit
// status, the backup of the effective settings and the captures tree.

#include "corvane_process.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {
namespace {

// One row of the test table: what to lay out, how to run the program and what must hold
// afterwards. The setters return the object itself, so that a whole case is written as one chained
// expression inside kCases.
struct ConfigCase {
    // Takes only what a case cannot do without. A case with nothing but these three still checks
    // the exit status and the absence of the kNoServer line, as accepted starts out false.
    ConfigCase(std::string caseName, std::vector<std::string> caseArguments, int exitStatus)
        : name(std::move(caseName)), arguments(std::move(caseArguments)), status(exitStatus) {}

    // Unlike the setters below, this one adds to what is there: calls with different names give
    // several files, while a second call with the same name replaces the content. Marks such as
    // {r} may stand in the content, but not in the name.
    ConfigCase& file(const std::string& fileName, const std::string& content) {
        files[fileName] = content;
        return *this;
    }
    // Replaces the whole list, so a case must give all its texts in one call; a second call would
    // silently drop the checks of the first. The same goes for the setters below.
    ConfigCase& has(std::vector<std::string> texts) {
        outputHas = std::move(texts);
        return *this;
    }
    ConfigCase& lacks(std::vector<std::string> texts) {
        outputLacks = std::move(texts);
        return *this;
    }
    // The map names only the keys of interest. Other keys in the backup are not compared, and an
    // empty map means that the backup is not even opened.
    ConfigCase& backs(std::map<std::string, std::string> values) {
        backup = std::move(values);
        return *this;
    }
    // Paths are relative to the run's folder, so the home folder is reached as "home/...", as in
    // "home/Documents".
    ConfigCase& leavesUnmade(std::vector<std::string> unmade) {
        absentFolders = std::move(unmade);
        return *this;
    }
    ConfigCase& before(std::vector<std::string> made) {
        makeFolders = std::move(made);
        return *this;
    }

    // Becomes the last part of the test's name, so it must be unique in the table and consist of
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    // Without the program's own path, which CorvaneProcess puts in front. Marks are expanded just
    // before the run, since the folders do not exist when the table is built.
    std::vector<std::string> arguments;
    // Not enough to tell success from failure: a refused host and an accepted "stop" both exit
    // with 1. The accepted flag makes the difference.
    int status;
    // Gets through the configuration to the run mode.
    bool accepted = false;
    // Files to write first, by name under the run's folder.
    std::map<std::string, std::string> files;
    // Texts that must each occur somewhere in the output. Neither their order nor how often they
    // occur is checked, and standard output and standard error are searched together.
    std::vector<std::string> outputHas;
    std::vector<std::string> outputLacks;
    // "section/key" (or "key") -> the value in the backup.
    std::map<std::string, std::string> backup;
    // Folders that must not exist afterwards, under the run's folder: a run
    // that does not serve makes none.
    std::vector<std::string> absentFolders;
    // Folders to make before the run, under the run's folder.
    std::vector<std::string> makeFolders;
};

// {r} the run's folder, {h} its home, {i} its install folder.
std::string expand(std::string text, const CorvaneFolders& folders) {
    // Each mark is exactly three characters long, and the replacement below counts on that.
    const std::pair<const char*, std::string> marks[] = {
        {"{r}", folders.root()}, {"{h}", folders.home()}, {"{i}", folders.install()}};
    for (const auto& [mark, value] : marks) {
        // The search goes on behind the inserted value, not at its start, so a value that happened
        // to hold its own mark could not keep the loop going for ever. With {r} as /tmp/a, "{r}/x
        // {r}/y" becomes "/tmp/a/x {r}/y" first and "/tmp/a/x /tmp/a/y" next.
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
            text.replace(at, 3, value);
        }
    }
    return text;
}

// Turns a backup entry into one comparable text: "server/port" is looked up as
// root["server"]["port"], and "database" directly at the top. A missing key yields "<absent>",
// which keeps it apart from a key that is there with an empty value, such as server/interface.
std::string backupValue(const YAML::Node& root, const std::string& key) {
    const size_t slash = key.find('/');
    // Looking up through a const node leaves the document as it is, where a lookup on a non-const
    // one could add the key. Only the first slash splits, so two levels are the deepest this can
    // reach.
    const YAML::Node node = slash == std::string::npos ? root[key] : root[key.substr(0, slash)][key.substr(slash + 1)];
    // Whether the node exists is asked first, because yaml-cpp throws when a node that was not
    // found is asked for its type.
    if (node && node.IsSequence()) {
        std::string items;
        for (const YAML::Node& item : node) {
            // The separator goes in front of an item once there is text before it, so [a, b] gives
            // "a, b" with nothing trailing, and an empty sequence gives an empty string.
            items += (items.empty() ? "" : ", ") + item.as<std::string>();
        }
        return items;
    }
    return node ? node.as<std::string>() : "<absent>";
}

// Runs that get through the configuration and stop at once: "stop" with no
// server to stop exits 1 right after the backup.
constexpr int kStopped = 1;
// The sign that a run got past the configuration. The test requires this line for accepted cases
// and forbids it for the others.
const std::string kNoServer = "[Daemon] No running server to stop\n";

// For cases whose settings are taken. The run itself must still be a "stop", either through
// withStop or through a mode in the YAML file, or the expected status and the kNoServer line will
// not come about.
ConfigCase Accepted(std::string name, std::vector<std::string> arguments) {
    ConfigCase accepted(std::move(name), std::move(arguments), kStopped);
    accepted.accepted = true;
    return accepted;
}

// Puts the mode behind the case's own arguments. Cases that use --config set the mode in the file
// through kYamlStop instead, so they do not need this.
std::vector<std::string> withStop(std::vector<std::string> arguments) {
    arguments.push_back("--mode");
    arguments.push_back("stop");
    return arguments;
}

// Ends just before the number, so it serves two ways: with "80, using default port 8081 instead"
// added it is the full message, and alone in lacks() it rules out the message for whatever port.
const std::string kPortMessage = "[Set Up] Bad configuration, incorrect port number ";

// Ends with a newline at the top level, so a case can append a further section such as "server:"
// directly. A case that needs other general keys writes the section out itself.
const std::string kYamlStop = "general:\n  mode: stop\n";

const std::vector<ConfigCase> kCases = {
    ConfigCase("NoArguments", {}, 255)
        .has({"Halvorn\nCorvane @ Ambrel\ncorvane v.2019.03.25\nUsage:\n corvane <options> --mode <mode>\n",
              "[cleanup]         | Clear database at the given path in config file and exit\n"}),
    ConfigCase("Version", {"-v"}, 0).has({"corvane v.2019.03.25\n"}).lacks({"Usage:"}),
    ConfigCase("Help", {"--help"}, 0)
        .has({"--analyze-capture-path\t| Path to analyzed capture directory for Ambrel\n"}),
    ConfigCase("OptionR", withStop({"-r", "x"}), 255).has({"[Set Up] Unknown option -'r': Exiting\n"}),
    ConfigCase("UnknownOption", {"--colour"}, 255)
        .has({"[Set Up] Unrecognized option. Unable to continue\n", "Usage:"}),
    ConfigCase("MissingArgument", {"--port"}, 255).has({"[Set Up] Unrecognized option. Unable to continue\n"}),
    ConfigCase("BadMode", {"--mode", "nope"}, 255).has({"[Set Up] Invalid run mode 'nope', unable to continue\n"}),
    ConfigCase("NoMode", {"--port", "9000"}, 1)
        .has({"[Will run as] port=9000\n"})
        .lacks({"Error loading"})
        .backs({{"general/mode", "invalid"}}),
    Accepted("Defaults", withStop({}))
        .has({"[Set Up] Captures parent path: '{h}/Documents/Ambrel'\n",
              "[Set Up] Missing config, binding to defaults - 127.0.0.1\n", "[Will run as] host=127.0.0.1\n",
              "[Will run as] port=8081\n", "[Will run as] database={i}/ambrel-cv.db\n",
              "[Will run as] captures_path={h}/Documents/Ambrel/captures\n",
              "[Will run as] analyzed_captures_path={h}/Documents/Ambrel/analyzed_captures\n"})
        .backs({{"general/mode", "stop"},
                {"general/captures", "{h}/Documents/Ambrel"},
                {"general/loglevel", "normal"},
                {"server/bindall", "false"},
                {"server/host", "127.0.0.1"},
                {"server/port", "8081"},
                {"server/interface", ""},
                {"database", "{i}/ambrel-cv.db"},
                {"server/allowed_clients", "<absent>"},
                {"server/elasticsearch_addresses", "http://localhost:9200, http://127.0.0.1:9200"}})
        .leavesUnmade({"home/Documents"}),
    Accepted("Localhost", withStop({"--host", "localhost"}))
        .lacks({"Missing config"})
        .backs({{"server/host", "127.0.0.1"}}),
    ConfigCase("BadHost", withStop({"--host", "10.0.0.256"}), 1)
        .has({"[Set Up] Invalid host address '10.0.0.256'\n", "[Set Up] Error loading configuration\n",
              "ERROR: [Set Up] Can't load configuration\n"}),
    Accepted("Port80", withStop({"--port", "80"}))
        .has({kPortMessage + "80, using default port 8081 instead\n"})
        .backs({{"server/port", "8081"}}),
    Accepted("Port49152", withStop({"--port", "49152"}))
        .has({kPortMessage + "49152, using default port 8081 instead\n"})
        .backs({{"server/port", "8081"}}),
    Accepted("Port1024", withStop({"--port", "1024"})).lacks({kPortMessage}).backs({{"server/port", "1024"}}),
    Accepted("Port49151", withStop({"--port", "49151"})).lacks({kPortMessage}).backs({{"server/port", "49151"}}),
    Accepted("LogLevelUnknown", withStop({"--loglevel", "verbose"}))
        .lacks({"verbose"})
        .backs({{"general/loglevel", "normal"}}),
    Accepted("LogLevelDebug", withStop({"-l", "debug"})).backs({{"general/loglevel", "debug"}}),
    Accepted("PortBeforeConfig", {"--port", "9000", "--config", "{r}/f.yml"})
        .file("f.yml", kYamlStop)
        .has({"[Will run as] port=8081\n"})
        .backs({{"server/port", "8081"}}),
    Accepted("PortAfterConfig", {"--config", "{r}/f.yml", "--port", "9000"})
        .file("f.yml", kYamlStop)
        .backs({{"server/port", "9000"}}),
    ConfigCase("YamlPortNotANumber", {"--config", "{r}/f.yml"}, 255)
        .file("f.yml", kYamlStop + "server:\n  port: abc\n")
        .has({"[Config Load] Error reading config file at '{r}/f.yml', is your config ok?\n",
              "[Set Up] Your current configuration file ({r}/f.yml) does not exist or the yaml is wrong\n"}),
    ConfigCase("YamlSyntaxError", {"--config", "{r}/f.yml"}, 255)
        .file("f.yml", "general: [unclosed\n")
        .has({"[Config Load] Error reading config file at '{r}/f.yml', is your config ok?\n"}),
    ConfigCase("YamlMissing", {"--config", "{r}/none.yml"}, 255)
        .has({"[Config Load] File at '{r}/none.yml' does not exist or can't be open\n",
              "[Set Up] Your current configuration file ({r}/none.yml) does not exist or the yaml is wrong\n"}),
    // Without server keys the server binds to 127.0.0.1, never to every address.
    Accepted("YamlWithoutServerKeys", {"--config", "{r}/f.yml"})
        .file("f.yml", kYamlStop + "server:\n  bindall: false\n")
        .has({"[Set Up] Missing config, binding to defaults - 127.0.0.1\n"})
        .lacks({"No server configuration found"})
        .backs({{"server/bindall", "false"}, {"server/host", "127.0.0.1"}}),
    Accepted("YamlBindAllSkipsHost", {"--config", "{r}/f.yml"})
        .file("f.yml", kYamlStop + "server:\n  bindall: true\n  host: 10.1.1.1\n")
        .lacks({"Missing config"})
        .backs({{"server/bindall", "true"}, {"server/host", ""}}),
    Accepted("YamlEveryKey", {"--config", "{r}/f.yml"})
        .file("f.yml",
              "general:\n  mode: stop\n  captures: {r}/caps\n  loglevel: debug\n"
              "server:\n  host: 127.0.0.1\n  port: 9100\n  allowed_clients: [127.0.0.2, 10.0.0.0/8, \"fd00::/8\"]\n"
              "  elasticsearch_client: 127.0.0.3\n"
              "  elasticsearch_addresses: [http://127.0.0.1:9200, https://es.example:9243]\n"
              "database: {r}/db/x.db\n")
        .has({"Config loaded from '{r}/f.yml'", "[Will run as] captures_path={r}/caps/captures\n"})
        .lacks({"Captures parent path"})
        .backs({{"general/mode", "stop"},
                {"general/captures", "{r}/caps"},
                {"general/loglevel", "debug"},
                {"server/host", "127.0.0.1"},
                {"server/port", "9100"},
                {"database", "{r}/db/x.db"},
                {"server/allowed_clients", "127.0.0.2, 10.0.0.0/8, fd00::/8"},
                {"server/elasticsearch_client", "127.0.0.3"},
                {"server/elasticsearch_addresses", "http://127.0.0.1:9200, https://es.example:9243"}})
        .leavesUnmade({"caps", "db"}),
    ConfigCase("YamlBadAllowedClient", {"--config", "{r}/f.yml"}, 1)
        .file("f.yml", kYamlStop + "server:\n  allowed_clients: [everyone]\n")
        .has({"[Set Up] Invalid allowed client address 'everyone'\n"}),
    // Read up to the NUL, the entry admitted all of 127.0.0.0/8.
    ConfigCase("YamlNulInAText", {"--config", "{r}/f.yml"}, 255)
        .file("f.yml", kYamlStop + "server:\n  allowed_clients: [\"127.0.0.9\\0/8\"]\n")
        .has({"[Config Load] Config file at '{r}/f.yml' holds a NUL character\n"}),
    ConfigCase("YamlBadAllowedNetwork", {"--config", "{r}/f.yml"}, 1)
        .file("f.yml", kYamlStop + "server:\n  allowed_clients: [127.0.0.0/8, 10.0.0.0/33]\n")
        .has({"[Set Up] Invalid allowed client address '10.0.0.0/33'\n"}),
    Accepted("DatabaseRelative", withStop({"--database", "mydb.db"})).has({"[Will run as] database={h}/mydb.db\n"}),
    ConfigCase("DatabaseNotDb", withStop({"--database", "{r}/x.sqlite"}), 1)
        .has({"ERROR: Specified Database file must be of the format '.db'\n",
              "[Set Up] Server failed to start. Unable to create database file at '{r}/x.sqlite'\n"}),
    Accepted("DatabaseFolderNotMade", withStop({"-d", "{r}/new/deeper/x.db"})).leavesUnmade({"new"}),
    Accepted("CapturesRoot", withStop({"--captures", "{r}/caps"}))
        .has({"[Will run as] captures_path={r}/caps/captures\n",
              "[Will run as] analyzed_captures_path={r}/caps/analyzed_captures\n"})
        .lacks({"Captures parent path"})
        .backs({{"general/captures", "{r}/caps"}})
        .leavesUnmade({"caps"}),
    Accepted("CapturePathOnly", withStop({"--capture-path", "{r}/cp"}))
        .has({"[Will run as] captures_path={r}/cp\n",
              "[Will run as] analyzed_captures_path={h}/Documents/Ambrel/analyzed_captures\n"})
        .lacks({"Captures parent path"})
        .leavesUnmade({"cp", "home/Documents"}),
    // Only a run that serves makes the tree, and ends when it cannot.
    ConfigCase("CapturesTreeImpossible", {"--mode", "daemon", "--captures", "{r}/plain/caps"}, 255)
        .file("plain", "a file")
        .has({"[Set Up] Unable to make captures dir tree. Failed to make child folders\n",
              "[Set Up] Unable to make captures dir tree\n"})
        .lacks({"Halvorn"}),
    Accepted("CapturesTreeImpossibleButNotNeeded", withStop({"--captures", "{r}/plain/caps"})).file("plain", "a file"),
    ConfigCase("BadInterface", {"--mode", "stop", "--interface", "nonexistent0"}, 1)
        .has({"[Set Up] Invalid interface 'nonexistent0'. Unable to start 'nonexistent0'\n"}),
    // A backup that cannot be written is reported and the run goes on.
    Accepted("BackupImpossible", withStop({}))
        .before({"install/latest_config.yml"})
        .has({"[Error] Unable to make config file backup. Check permissions at {i}/latest_config.yml\n"}),
};

// Holds no state: the test body makes new folders for each case, so no run sees the files, backup
// or control socket of another.
class ConfigurationTest : public ::testing::TestWithParam<ConfigCase> {};

// Lays out the case's files and folders, runs the program to its end, then compares the status,
// output, backup and folders with the case. Apart from the first check these are EXPECTs, so one
// run reports every mismatch at once.
TEST_P(ConfigurationTest, RunsAsConfigured) {
    const ConfigCase& given = GetParam();
    CorvaneFolders folders;
    for (const auto& [name, content] : given.files) {
        // The content is expanded as well, since a YAML text may name paths under the run's
        // folder, such as "database: {r}/db/x.db".
        writeWholeFile(folders.path(name), expand(content, folders));
    }
    for (const std::string& folder : given.makeFolders) {
        // The last part may carry the name of a file the program wants to write: a folder called
        // install/latest_config.yml is how BackupImpossible blocks the backup, which works even
        // for root, whom file permissions would not stop.
        std::filesystem::create_directories(folders.path(folder));
    }
    std::vector<std::string> arguments;
    for (const std::string& argument : given.arguments) {
        arguments.push_back(expand(argument, folders));
    }

    const CorvaneRun run = runCorvane(folders, arguments);

    // No status means that the program did not end within the time limit. The test has to stop
    // here, as the next line reads the value.
    ASSERT_TRUE(run.status.has_value()) << run.output;
    EXPECT_EQ(*run.status, given.status) << run.output;
    // Compared as two booleans, so it fails in both directions: an accepted case without the line,
    // and a refused case that reached the run mode after all.
    EXPECT_EQ(run.output.find(kNoServer) != std::string::npos, given.accepted) << run.output;
    for (const std::string& text : given.outputHas) {
        // Expected texts are expanded too, because messages quote full paths that differ from run
        // to run. The whole output goes into the failure message, as the program's folder does not
        // outlast the test.
        EXPECT_NE(run.output.find(expand(text, folders)), std::string::npos) << expand(text, folders) << "\n"
                                                                             << run.output;
    }
    for (const std::string& text : given.outputLacks) {
        EXPECT_EQ(run.output.find(expand(text, folders)), std::string::npos) << text << "\n" << run.output;
    }
    // Only for cases that expect values: LoadFile throws on a file it cannot open, and a run
    // refused early need not have written one.
    if (!given.backup.empty()) {
        const YAML::Node backup = YAML::LoadFile(folders.backup());
        for (const auto& [key, value] : given.backup) {
            // The value is expanded but the key is not. The key is printed on failure, since the
            // two values alone would not say which setting is wrong.
            EXPECT_EQ(backupValue(backup, key), expand(value, folders)) << key;
        }
    }
    for (const std::string& folder : given.absentFolders) {
        EXPECT_FALSE(std::filesystem::exists(folders.path(folder))) << folder;
    }
    // Checked for every case, whatever its outcome: no file with ".tmp" in its name may stay
    // behind in the install folder. Only the last part of each path is searched, so the name of a
    // parent folder cannot cause a failure.
    for (const auto& entry : std::filesystem::directory_iterator(folders.install())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

// The function gives each test its case's name, as in
// CommandLineAndYaml/ConfigurationTest.RunsAsConfigured/Port80. Without it the tests would carry
// bare index numbers, which shift whenever a case is inserted.
INSTANTIATE_TEST_SUITE_P(CommandLineAndYaml, ConfigurationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& info) { return info.param.name; });

// Compares the backup as text, byte for byte. The table above looks keys up by name and so cannot
// notice a changed order, indentation or quoting.
TEST(ConfigurationBackupTest, ListsGeneralThenServerThenDatabase) {
    CorvaneFolders folders;
    // An optional without a value equals no number, so a run that hangs fails here as well.
    // Without this stop the test would go on to read a backup that may not be there.
    ASSERT_EQ(runCorvane(folders, withStop({"--port", "9000"})).status, kStopped);
    // The port comes from the command line, the rest are defaults. The list of allowed clients is
    // left out when none is set, whereas the unset interface is written as an empty string.
    const std::string expected = "general:\n  mode: stop\n  captures: " + folders.home() +
                                 "/Documents/Ambrel\n  loglevel: normal\nserver:\n  bindall: false\n  host: 127.0.0.1\n"
                                 "  port: 9000\n  interface: \"\"\n  elasticsearch_addresses:\n    - http://localhost:9200\n"
                                 "    - http://127.0.0.1:9200\ndatabase: " +
                                 folders.install() + "/ambrel-cv.db\n";
    EXPECT_EQ(readWholeFile(folders.backup()), expected);
}

}  // namespace
}  // namespace corvane::testing
