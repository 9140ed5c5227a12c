#ifndef POSTGRESSERVER_H
#define POSTGRESSERVER_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PostgreSQL server of the test's own: Debian's server programs, a cluster
// made by initdb in a temporary folder owned by an unprivileged user (the
// `postgres` system user, or `nobody`, when the test runs as root), listening
// on a free port of 127.0.0.1 and a socket folder of its own. It has a
// database and a role that logs in over TCP with a password (SCRAM). Stopped
// (immediate mode) and removed on destruction, however the test ended.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // Each commit flushed to disk, as PostgreSQL does by default; the tests
    // leave it off (fsync=off): they need no durability, only speed.
    void setDurable(bool on) { durable = on; }
    // initdb, start, the role and the database. False, with the reason, when
    // it cannot: the server programs missing is a failure, never a skip.
    bool start(QString *error);
    // Stops the server at once, as a crash or a pulled cable would; start()
    // again brings the same cluster back on the same port.
    bool stop(QString *error);

    int port() const { return serverPort; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString database() const { return QStringLiteral("line"); }
    QString role() const { return QStringLiteral("station"); }
    QString password() const { return QStringLiteral("s3cret@line 7"); } // needs percent-encoding in a URL
    // postgresql://station:<password, percent-encoded>@127.0.0.1:port/line;
    // `password` empty leaves it out (libpq then looks in PGPASSFILE).
    QString url(const QString &password) const;

    // Runs SQL as the server's superuser through its socket; the rows, one a
    // line, the fields separated by "|". Empty with `error` set on failure.
    QStringList query(const QString &sql, QString *error = nullptr) const;

private:
    bool run(const QString &program, const QStringList &arguments, bool asServerUser, QString *error,
             QString *output = nullptr) const;
    QString dataDir() const { return folder.path() + QStringLiteral("/data"); }
    QString socketDir() const { return folder.path() + QStringLiteral("/socket"); }

    QTemporaryDir folder;
    QString binDir;
    QString serverUser; // empty: this user runs the server
    int serverPort = 0;
    bool initialized = false;
    bool running = false;
    bool durable = false;
};

#endif // POSTGRESSERVER_H
