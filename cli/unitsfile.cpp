/*
 * Reads a units file into UnitLine entries, one per port. readUnitsFile gives each line from
 * readBoundedLines to UnitsReader::take. take strips a byte-order mark on the first line, skips
 * blank lines and splits the rest with splitCsvLine. The first non-blank line sets the header's
 * columns; every later line is a row checked against those columns and against the ports already
 * taken. Accepted rows are appended to the caller's list at once, so rows taken before a failing
 * line stay in it.
 */
#include "unitsfile.h"

#include "inputfile.h"
#include "unitvalues.h"

#include <QSet>

namespace {

// The fields of one CSV line (RFC 4180 quoting, without line breaks in a
// field); false when a quote is left open or text follows a closing quote.
bool splitCsvLine(const QString &line, QStringList *fields)
{
    fields->clear();
    QString field;
    bool quoted = false;
    bool afterQuote = false;
    // Trace: a,"b""c", gives three fields: a, then b"c, then an empty one.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote adds one quote and skips its pair. A single quote
            // closes the field.
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"'))
                field += line.at(++i);
            else {
                quoted = false;
                // After a closing quote only a comma may follow, and the comma clears this flag.
                afterQuote = true;
            }
        } else if (c == QLatin1Char(',')) {
            *fields << field;
            field.clear();
            afterQuote = false;
        } else if (afterQuote) {
            // For example "a"b fails here.
            return false;
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // A quote opens quoting only at the start of a field. In ab"c it stays literal text.
            quoted = true;
        } else {
            field += c;
        }
    }
    *fields << field;
    // The last field is always added, so a line with no comma gives one field. A quote still open
    // at the end of the line fails.
    return !quoted;
}

class UnitsReader
{
public:
    UnitsReader(const QString &fileName, QList<UnitLine> *units) : fileName(fileName), units(units) {}

    bool take(QString line, int number, QString *error)
    {
        if (number == 1 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        // Whitespace-only lines are skipped wherever they come, and they count as neither header
        // nor row.
        if (line.trimmed().isEmpty())
            return true;
        QStringList fields;
        if (!splitCsvLine(line, &fields)) {
            *error = where(number) + QStringLiteral("a quote is not closed where a field ends");
            return false;
        }
        // columns stays empty until a header is taken, so the first non-blank line is the header.
        return columns.isEmpty() ? takeHeader(fields, number, error) : takeRow(fields, number, error);
    }

private:
    QString where(int number) const { return QStringLiteral("%1, line %2: ").arg(fileName).arg(number); }

    bool takeHeader(const QStringList &fields, int number, QString *error)
    {
        const QStringList keys = unitSettingKeys();
        for (const QString &field : fields) {
            // Header names are trimmed, so " port " names the port column.
            const QString column = field.trimmed();
            if (column != QLatin1String("port") && column != QLatin1String("unit") && !keys.contains(column)) {
                *error = where(number)
                         + QStringLiteral("no column %1 (a units file has port, unit and the keys %2)")
                               .arg(column, keys.join(QStringLiteral(", ")));
                return false;
            }
            // Each column may appear once, so no row can fill a column twice.
            if (columns.contains(column)) {
                *error = where(number) + QStringLiteral("column %1 given twice").arg(column);
                return false;
            }
            columns << column;
        }
        if (!columns.contains(QStringLiteral("port"))) {
            *error = where(number) + QStringLiteral("no port column in the header");
            return false;
        }
        return true;
    }

    bool takeRow(const QStringList &fields, int number, QString *error)
    {
        // The width must match exactly. With the header port,unit,WifiName, the row COM3,SN1 fails
        // with "2 fields where the header has 3".
        if (fields.size() != columns.size()) {
            *error = where(number)
                     + QStringLiteral("%1 fields where the header has %2").arg(fields.size()).arg(columns.size());
            return false;
        }
        UnitLine unit;
        for (int i = 0; i < columns.size(); ++i) {
            const QString &column = columns.at(i);
            if (column == QLatin1String("port"))
                unit.port = fields.at(i).trimmed();
            else if (column == QLatin1String("unit"))
                unit.unit = fields.at(i).trimmed();
            else if (!fields.at(i).isEmpty())
                unit.values << qMakePair(column, fields.at(i));
        }
        if (unit.port.isEmpty()) {
            *error = where(number) + QStringLiteral("no port");
            return false;
        }
        // Ports are compared after trimming and with case kept, so COM3 and com3 are two ports.
        if (ports.contains(unit.port)) {
            *error = where(number) + QStringLiteral("port %1 given twice").arg(unit.port);
            return false;
        }
        ports.insert(unit.port);
        units->append(unit);
        return true;
    }

    QString fileName;
    QList<UnitLine> *units;
    QStringList columns;
    QSet<QString> ports;
};

} // namespace

bool readUnitsFile(const QString &fileName, QList<UnitLine> *units, QString *error)
{
    // "-" is named "standard input" in messages, while readBoundedLines still receives "-".
    UnitsReader reader(fileName == QLatin1String("-") ? QStringLiteral("standard input") : fileName, units);
    const int before = units->size();
    if (!readBoundedLines(
            fileName, QStringLiteral("units file"),
            [&reader](const QString &line, int number, QString *lineError) { return reader.take(line, number, lineError); },
            error))
        return false;
    // The count is compared with the list's size before reading, so a header-only file fails even
    // when the list already held entries.
    if (units->size() == before) {
        *error = QStringLiteral("No port in %1").arg(fileName);
        return false;
    }
    return true;
}
