#include "SessionOptions.h"

#include "db/SchemaCatalog.h"
#include "db/SchemaManager.h"
#include "db/SuiteConnection.h"
#include "host/Failure.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace mrv::suite {

namespace {

// An empty value, typically an unset variable in a script, would otherwise
// quietly mean the default database, user or company.
QString takeSessionOption(QStringList &args, const QString &name)
{
    const bool given = args.contains(name);
    const QString value = takeOption(args, name);
    if (given && value.isEmpty())
        throw UsageError{name + QStringLiteral(" needs a value, not an empty text")};
    return value;
}

// The prefix of the chosen company, or of the first one; empty when the
// database holds no company (yet).
QString companyPrefixOf(db::SuiteConnection &connection, const QString &company)
{
    if (!company.isEmpty())
        return company + QLatin1Char('_');
    try {
        const auto result = connection.query(QStringLiteral("SELECT TOP 1 CDAZI FROM SYS_AZI ORDER BY CDAZI"));
        return result.rows.isEmpty() ? QString() : result.rows.first().first().toString() + QLatin1Char('_');
    } catch (const Failure &) {
        return {};
    }
}

// Writing to a database of a newer program could break what it relies on;
// reading one that is no mrv database only gives puzzling errors later.
void requireKnownSchema(db::SuiteConnection &connection, const QString &path)
{
    const int version = db::SchemaManager::installedVersion(connection);
    if (version == 0)
        throw Failure(QStringLiteral("%1 holds no mrv database; run \"mrv init\"").arg(path));
    if (version > db::SchemaCatalog::version())
        throw Failure(QStringLiteral("%1 has schema version %2, newer than this program's %3; use a newer mrv")
                          .arg(path)
                          .arg(version)
                          .arg(db::SchemaCatalog::version()));
}

} // namespace

SessionOptions SessionOptions::take(QStringList &args)
{
    SessionOptions options;
    options.databasePath = takeSessionOption(args, QStringLiteral("--db"));
    options.url = takeSessionOption(args, QStringLiteral("--url"));
    options.user = takeSessionOption(args, QStringLiteral("--user"));
    options.company = takeSessionOption(args, QStringLiteral("--company"));
    if (!options.databasePath.isEmpty() && !options.url.isEmpty())
        throw UsageError{QStringLiteral("--db and --url exclude each other")};
    if (options.databasePath.isEmpty() && options.url.isEmpty())
        options.url = qEnvironmentVariable("MRV_DATABASE_URL");
    if (!options.url.isEmpty() && !db::SuiteConnection::isServerLocation(options.url))
        throw UsageError{QStringLiteral("--url (or MRV_DATABASE_URL) takes a PostgreSQL address: "
                                        "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE")};
    if (options.url.isEmpty() && options.databasePath.isEmpty())
        options.databasePath = defaultDatabasePath();
    return options;
}

QString SessionOptions::shownLocation() const
{
    if (url.isEmpty())
        return databasePath;
    QUrl shown(url);
    shown.setPassword(QString());
    return shown.toString();
}

std::shared_ptr<db::SuiteConnection> SessionOptions::openConnection(bool readOnly) const
{
    // A server tells by itself when it has no such database.
    if (url.isEmpty() && !QFileInfo::exists(databasePath))
        throw Failure(QStringLiteral("The database %1 does not exist; create it with \"mrv init\"").arg(databasePath));
    using Access = db::SuiteConnection::Access;
    auto connection = db::SuiteConnection::connect(location(), readOnly ? Access::ReadOnly : Access::ReadWrite);
    requireKnownSchema(*connection, shownLocation());
    connection->setCompanyPrefix(companyPrefixOf(*connection, company));
    return connection;
}

QString defaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Merovan/mrv-demo.db");
}

QString takeOption(QStringList &args, const QString &name)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0)
        return {};
    if (at + 1 >= args.size())
        throw UsageError{name + QStringLiteral(" needs a value")};
    const QString value = args.at(at + 1);
    args.remove(at, 2);
    return value;
}

bool takeFlag(QStringList &args, const QString &name)
{
    return args.removeAll(name) > 0;
}

} // namespace mrv::suite
