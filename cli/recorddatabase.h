#ifndef RECORDDATABASE_H
#define RECORDDATABASE_H

#include "recordsink.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where a database URL leads: Qt SQL's driver and what it connects with.
// `postgresql://user[:password]@host[:port]/database[?option=value&...]`
// (also `postgres://`), its parts percent-decoded; a part left out is left to
// libpq (PGUSER, PGHOST, PGPORT, PGDATABASE; PGPASSWORD or PGPASSFILE's
// ~/.pgpass for an empty password), the options go to libpq as they are
// (sslmode=require, connect_timeout=5). `sqlite:PATH` (also
// `sqlite:///absolute/path`): an SQLite file, created when missing.
struct DatabaseUrl
{
    QString driver; // "QPSQL", "QSQLITE"; empty when the URL is no database URL
    QString user;
    QString password;
    QString host;
    int port = -1;
    QString database; // PostgreSQL's database name, or SQLite's file
    QString options;  // libpq's key=value options, separated by ";" as Qt SQL takes them
    QString shown;    // the URL as messages show it: its password masked

    // False, with the reason (never the password), for a URL that cannot be used.
    static bool parse(const QString &url, DatabaseUrl *parsed, QString *error);
};

// True when `target` of --record names a database rather than a CSV file:
// it starts with a URL scheme ("postgresql:", "sqlite:", or any "scheme://").
bool isDatabaseUrl(const QString &target);

// `text` with every password it may hold replaced by "****": that of any URL
// in it (scheme://user:password@), libpq's "password=..." and each of
// `passwords` as it stands (a driver's message may echo it), percent-encoded
// or not.
QString withoutPasswords(const QString &text, const QStringList &passwords = {});
// The same for a URL given alone, whatever its password holds.
QString urlWithoutPassword(const QString &url);

// The records in a database table, `wificonfig_runs`, created when missing:
// an id, the record's unique row id, then RunRecord::columns() as typed
// columns (the time with its time zone, the seconds as a number, the rest
// text). One insert per unit in its own transaction.
//
// A row that cannot be inserted (the server went away, a full disk) goes to
// the spool file instead: one JSON object per line, appended and flushed to
// disk under a lock. Before each insert, and when the sink opens, the spooled
// rows of this database go in, oldest first; each row carries its own id, so
// that one inserted again after a crash (between the insert and the spool's
// rewrite) is ignored by the table's unique constraint, never doubled.
//
// The connection is made in open() and used only from the thread that called
// it, as Qt SQL requires; the destructor closes and removes it (best on that
// thread too, or once it has ended).
class RecordDatabase : public RecordSink
{
public:
    RecordDatabase(const QString &url, const QString &spoolFile);
    ~RecordDatabase() override;
    RecordDatabase(const RecordDatabase &) = delete;
    RecordDatabase &operator=(const RecordDatabase &) = delete;

    // Connects, creates the table when missing and inserts what the spool
    // holds for this database. False, with the reason, when the database
    // cannot be reached or written, or the spool file could not be written.
    bool open(QString *error) override;
    Appended append(const RunRecord &record, QString *error) override;
    QString shownName() const override;

    QString spoolFile() const { return spoolPath; }
    // The Debian package that holds Qt SQL's `driver`.
    static QString driverPackage(const QString &driver);

private:
    struct Row;
    bool connect(QString *error);
    bool createTable(QString *error);
    // One row in its own transaction; `keep` false rolls it back (a proof
    // that rows can go in).
    bool insert(const Row &row, QString *error, bool keep = true);
    // Inserts the spooled rows of this database, oldest first, and rewrites
    // the spool with those left. False, with the reason, when a row is left.
    bool flushSpool(QString *error);
    bool spool(const Row &row, QString *error);
    QString masked(const QString &text) const;

    QString spoolPath;
    DatabaseUrl url;
    QString urlError; // why the URL cannot be used; empty when it can
    QString connectionName;
    QSqlDatabase db; // made in open(), on the thread that appends
    bool connected = false;
};

#endif // RECORDDATABASE_H
