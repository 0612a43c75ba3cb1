#pragma once

// Where the suite's programs and files are on this machine. One suite root
// holds the database and the dashboard: $AMBREL_SUITE_ROOT when set, else
// the setting "Suite/Root" of the manager's settings store, else
// "/opt/halvorn/ambrel". The capture server is the project's corvane:
// $AMBREL_CORVANE when set, else the setting "Suite/CorvaneProgram", else
// "<root>/corvane/corvane". Redis, which the suite needs running, counts as
// installed when its server program is there: $AMBREL_REDIS_SERVER when set,
// else the setting "Suite/RedisServerProgram", else Debian's
// "/usr/bin/redis-server".

#include <QString>

QString suiteRoot();
QString corvaneProgram();
QString redisServerProgram();
// The database's launcher and the dashboard's server, its home folder and
// its configuration file, under the suite root.
QString databaseLauncher();
QString dashboardHome();
QString dashboardProgram();
QString dashboardConfigFile();

// The capture server's per-user configuration file and the database's
// configuration folder, both in the user's home folder with "/" separators.
QString ambrelServerConfigPath();
QString databaseConfigFolder();
// The database's configuration file as the suite page names it, relative to
// the user profile (expandUserProfilePath turns it into a path).
QString databaseConfigProfilePath();

// The capture server's control socket: the name the server listens on
// ($CORVANE_CONTROL_SOCKET, else "Quenlock-<uid>"). A name that is an
// absolute path is a socket file; any other name is abstract and leaves
// nothing behind.
QString controlSocketName();
// Removes a socket file left by a server that is gone: only a socket, and
// only when a connect to it is refused, never while a server listens.
void removeStaleControlSocket(const QString& name);
