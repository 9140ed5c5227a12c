/*
 * Runs a throwaway PostgreSQL cluster for the tests by driving initdb, pg_ctl and psql as child
 * processes through run(), which waits for each one, merges its output and turns a failure into an
 * error string. The first successful start() does the one-time setup: folders, ownership, initdb,
 * a free port, then the role and the database through the socket. Later calls only start the same
 * cluster again on the same port. The initialized and running flags carry that state between
 * start(), stop() and the destructor, which stops a server still running.
 */
#include "postgresserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <QVersionNumber>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Debian keeps each major version's server programs in their own folder.
QString serverProgramsDir()
{
    // A folder named in WIFITOOL_PG_BINDIR wins over the search and is taken without checking that
    // initdb or pg_ctl are in it.
    const QString given = qEnvironmentVariable("WIFITOOL_PG_BINDIR");
    if (!given.isEmpty())
        return given;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Newest first, compared as version numbers rather than text, so 13 sorts before 9.6 where a
    // text sort would put 9.6 first.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    // The first version folder holding both initdb and pg_ctl is used; a folder with only one of
    // them is passed over.
    for (const QString &version : found) {
        const QString bin = versions.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    // An empty result is what start() reports as the server programs missing.
    return QString();
}

// A port of 127.0.0.1 that nothing listens on now.
int freePort()
{
    // Binding to port 0 of the loopback address (the zeroed sockaddr_in) lets the kernel choose a
    // port, which getsockname reads back; 0 means no port could be had.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    // The port is known to be free only as of the close; the server binds it later, in start().
    return port;
}

} // namespace

// QTemporaryDir replaces the XXXXXX with a unique name. binDir is looked up once here and stays
// empty when nothing was found.
PostgresServer::PostgresServer()
    : folder(QDir::tempPath() + QStringLiteral("/wificonfig-pg-XXXXXX"))
    , binDir(serverProgramsDir())
{
    // initdb refuses to run as root.
    if (::geteuid() == 0)
        serverUser = ::getpwnam("postgres") ? QStringLiteral("postgres") : QStringLiteral("nobody");
}

// A failed stop's reason is dropped here, since a destructor cannot report it.
PostgresServer::~PostgresServer()
{
    if (running) {
        QString ignored;
        stop(&ignored);
    }
}

QString PostgresServer::url(const QString &password) const
{
    const QString userInfo = password.isEmpty()
                                 ? role()
                                 : role() + QLatin1Char(':') + QString::fromLatin1(QUrl::toPercentEncoding(password));
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(userInfo, host()).arg(serverPort).arg(database());
}

bool PostgresServer::run(const QString &program, const QStringList &arguments, bool asServerUser, QString *error,
                         QString *output) const
{
    QProcess process;
    // Error output is merged into standard output, so the error text carries what the program
    // printed on either.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder.path()); // one the server's user may enter
    const QString path = binDir + QLatin1Char('/') + program;
    // Only when a server user is set and the step needs it does the program run through runuser as
    // that user.
    if (asServerUser && !serverUser.isEmpty())
        process.start(QStringLiteral("runuser"), QStringList{"-u", serverUser, "--", path} + arguments);
    else
        process.start(path, arguments);
    // Each program gets at most two minutes; one still running then counts as a failure.
    const bool finished = process.waitForFinished(120000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // Success needs the process to have finished, not by a crash, with exit code 0; output is
    // filled whenever asked for, error only on failure.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("%1 failed: %2 %3").arg(program, process.errorString(), text.trimmed());
    return false;
}

bool PostgresServer::start(QString *error)
{
    if (binDir.isEmpty()) {
        *error = QStringLiteral("PostgreSQL's server programs (initdb, pg_ctl) are not installed: install Debian's "
                                "postgresql package (scripts/setup.sh does)");
        return false;
    }
    if (!folder.isValid()) {
        *error = QStringLiteral("no temporary folder: %1").arg(folder.errorString());
        return false;
    }
    // This block runs until one start() has gone all the way through; after stop(), start() reuses
    // the cluster, the port and the role.
    if (!initialized) {
        if (!QDir(folder.path()).mkpath(QStringLiteral("socket"))) {
            *error = QStringLiteral("cannot make %1").arg(socketDir());
            return false;
        }
        // Under root, the temporary folder and its socket folder are handed to the server user, so
        // initdb and the server, run as that user, can write there.
        if (!serverUser.isEmpty()) {
            const passwd *user = ::getpwnam(serverUser.toLocal8Bit().constData());
            for (const QString &path : {folder.path(), socketDir()}) {
                if (!user || ::chown(QFile::encodeName(path).constData(), user->pw_uid, user->pw_gid) != 0) {
                    *error = QStringLiteral("cannot give %1 to the user %2").arg(path, serverUser);
                    return false;
                }
            }
        }
        // Local connections (the socket) trust the test; TCP asks for the password.
        if (!run(QStringLiteral("initdb"),
                 {"-D", dataDir(), "-U", "postgres", "-A", "trust", "--auth-host=scram-sha-256", "-E", "UTF8",
                  "--locale=C", "--no-sync"},
                 true, error))
            return false;
        // Kept for later starts, so a restart listens where url() and port() already point.
        serverPort = freePort();
        if (serverPort == 0) {
            *error = QStringLiteral("no free port");
            return false;
        }
    }
    // -k puts the Unix socket in the cluster's own socket folder; fsync follows setDurable(), off
    // unless a test turns it on.
    const QString serverOptions = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=%3")
                                      .arg(serverPort)
                                      .arg(socketDir(), durable ? QStringLiteral("on") : QStringLiteral("off"));
    // -w makes pg_ctl wait until the server accepts connections, for at most 60 seconds.
    if (!run(QStringLiteral("pg_ctl"),
             {"start", "-w", "-t", "60", "-D", dataDir(), "-l", folder.path() + QStringLiteral("/server.log"), "-o",
              serverOptions},
             true, error)) {
        // The server log is appended so the error also carries what the server itself wrote.
        QFile log(folder.path() + QStringLiteral("/server.log"));
        if (log.open(QIODevice::ReadOnly))
            *error += QStringLiteral("\nserver log:\n") + QString::fromLocal8Bit(log.readAll());
        return false;
    }
    // Set before the role and the database are made, so a failure below still leaves the
    // destructor to stop the server.
    running = true;
    if (!initialized) {
        // Single quotes in the password are doubled so it stays one SQL string literal.
        const QStringList statements{
            QStringLiteral("create role %1 login password '%2'").arg(role(), QString(password()).replace("'", "''")),
            QStringLiteral("create database %1 owner %2").arg(database(), role())};
        for (const QString &statement : statements) {
            // These run as the test's own user through the socket, where initdb's trust rule
            // admits the postgres superuser without a password.
            if (!run(QStringLiteral("psql"),
                     {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", socketDir(), "-p", QString::number(serverPort), "-U",
                      "postgres", "-d", "postgres", "-c", statement},
                     false, error))
                return false;
        }
        // Set only after both statements succeed.
        initialized = true;
    }
    return true;
}

bool PostgresServer::stop(QString *error)
{
    if (!running)
        return true;
    // Cleared before the command runs, so the destructor never retries a stop that failed.
    running = false;
    return run(QStringLiteral("pg_ctl"), {"stop", "-w", "-m", "immediate", "-D", dataDir()}, true, error);
}

QStringList PostgresServer::query(const QString &sql, QString *error) const
{
    QString output;
    QString failure;
    // -A and -t print rows unaligned with no header or row count, and -F puts | between fields:
    // select 1, 'a' prints 1|a.
    if (!run(QStringLiteral("psql"),
             {"-X", "-A", "-t", "-F", "|", "-v", "ON_ERROR_STOP=1", "-h", socketDir(), "-p",
              QString::number(serverPort), "-U", "postgres", "-d", database(), "-c", sql},
             false, &failure, &output)) {
        if (error)
            *error = failure;
        return {};
    }
    // Empty lines are dropped, so a row that prints as nothing is missing from the list.
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
