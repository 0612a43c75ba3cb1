/*
 * Resolves the suite's paths afresh on each call, so a changed environment variable or setting
 * counts at the next one. The launcher, the dashboard's paths and the capture server's fallback
 * build on suiteRoot, so a new root moves them together. removeStaleControlSocket takes a name
 * such as controlSocketName gives and probes a socket file before unlinking it.
 */
#include "suite/suite_paths.h"

#include "platform/unique_fd.h"
#include "utils/paths.h"

#include <QDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString suiteRoot() {
    return environmentOrSetting("AMBREL_SUITE_ROOT", QStringLiteral("Suite/Root"),
                                QStringLiteral("/opt/halvorn/ambrel"));
}

QString corvaneProgram() {
    return environmentOrSetting("AMBREL_CORVANE", QStringLiteral("Suite/CorvaneProgram"),
                                suiteRoot() + QStringLiteral("/corvane/corvane"));
}

QString redisServerProgram() {
    return environmentOrSetting("AMBREL_REDIS_SERVER", QStringLiteral("Suite/RedisServerProgram"),
                                QStringLiteral("/usr/bin/redis-server"));
}

QString databaseLauncher() { return suiteRoot() + QStringLiteral("/elasticsearch/bin/elasticsearch"); }

QString dashboardHome() { return suiteRoot() + QStringLiteral("/dashboard/grafana"); }

QString dashboardProgram() { return dashboardHome() + QStringLiteral("/bin/grafana-server"); }

QString dashboardConfigFile() { return dashboardHome() + QStringLiteral("/conf/grafana.ini"); }

QString ambrelServerConfigPath() {
    return expandUserProfilePath(QStringLiteral("USERPROFILE\\AppData\\Roaming\\Halvorn\\Ambrel\\ambrel_server_config.yml"));
}

QString databaseConfigFolder() {
    return expandUserProfilePath(QStringLiteral("USERPROFILE\\AppData\\Roaming\\Halvorn\\Ambrel\\elasticsearch"));
}

QString databaseConfigProfilePath() {
    return QStringLiteral("USERPROFILE\\AppData\\Roaming\\Halvorn\\Ambrel\\elasticsearch\\elasticsearch.yml");
}

QString controlSocketName() {
    const QString chosen = qEnvironmentVariable("CORVANE_CONTROL_SOCKET");
    return chosen.isEmpty() ? QStringLiteral("Quenlock-%1").arg(::getuid()) : chosen;
}

void removeStaleControlSocket(const QString& name) {
    if (!QDir::isAbsolutePath(name)) {
        return;
    }
    const QByteArray path = QFile::encodeName(name);
    struct stat status {};
    sockaddr_un address{};
    // lstat looks at the entry itself, so a symbolic link is left alone even when it leads to a
    // socket. The length check keeps room for the terminating zero that the zeroed address
    // supplies: with 108 bytes in sun_path, a path may have 107.
    if (::lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) ||
        static_cast<size_t>(path.size()) >= sizeof address.sun_path) {
        return;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    nerivo::platform::UniqueFd probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    // ECONNREFUSED means that the file is there but nothing listens behind it; after another
    // failure, such as a denied permission, the file stays.
    if (probe && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == ECONNREFUSED) {
        ::unlink(path.constData());
    }
}
