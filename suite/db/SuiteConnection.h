#pragma once

#include "ContentVersion.h"
#include "Dialect.h"
#include "Engine.h"
#include "host/Connection.h"

#include <memory>

namespace mrv::suite::db {

class RoutineCatalog;

// The suite's connection: one database engine and its dialect.
// Every text the component hands in is translated first; statements run in
// autocommit unless a Transaction is open, and a failed statement never
// leaves a transaction open behind it.
class SuiteConnection : public host::Connection
{
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens (creating when missing) an SQLite database file in WAL mode with a
    // busy timeout. Throws Failure when the file cannot be opened. ReadOnly
    // creates nothing and changes nothing, so it also reads a database in a
    // folder the user may not write to.
    static std::shared_ptr<SuiteConnection> openSqlite(const QString &path, Access access = Access::ReadWrite);
    // A database by its location: a PostgreSQL URL
    // ("postgresql://USER[:PASSWORD]@HOST[:PORT]/DB"), or an SQLite file.
    // Access applies to files; a server decides for itself.
    static std::shared_ptr<SuiteConnection> connect(const QString &location, Access access = Access::ReadWrite);
    static bool isServerLocation(const QString &location);

    ~SuiteConnection() override;

    // host::Connection
    std::unique_ptr<host::RecordSet> openRecordSet(const QString &sql, qint32 mode, bool &error,
                                                   QString &errorText) override;
    void execute(const QString &sql) override;
    std::unique_ptr<host::RecordSet> runProcedure(const QString &name,
                                                  const QList<host::ProcedureParameter> &parameters) override;
    QVariant lookup(const QString &table, const QString &keyColumn, const QVariant &keyValue, qint32 keyKind,
                    const QString &column) override;
    QString valueListCaption(const QString &table, const QString &column, const QVariant &value) override;
    void deleteRow(const QString &table, const QVariant &key) override;
    std::unique_ptr<host::StatementBuilder> newStatement() override;
    // "Provider=SQLite;Data Source=" and the database file, or
    // "Provider=PostgreSQL;Data Source=" and the URL.
    QString connectionText() const override;
    // A Transaction that commits when the work ends, also after a failure.
    void beginWork() override;
    void endWork() override;

    // Runs suite-dialect SQL and returns all rows; throws Failure with the
    // engine's message. A text may hold several statements separated by ";":
    // the rows are those of the last one.
    QueryResult query(const QString &sql);

    // Runs engine-native SQL with positional bound values ("?"), bypassing the
    // dialect. For the suite's own code (schema, seeding, blobs).
    QueryResult nativeQuery(const QString &sql, const QVariantList &values = {});

    // Runs a query of the suite's dialect and hands its rows over one by
    // one, for tables too large to hold; the visitor may write meanwhile.
    void forEachRow(const QString &sql, const RowVisitor &visit);
    // The engine's own SQL for a statement of the suite's dialect.
    QString translate(const QString &sql) const;

    // Large values in pieces, through the engine's incremental blob access: a
    // blob is filled from a device, written to one, or copied between rows
    // without ever being held whole in memory where the engine allows (SQLite;
    // PostgreSQL holds a written value once). The blob must already have its
    // final size (an INSERT with emptyBlob(n)); `rowid` is the row's RECORD_ID.
    void writeBlob(const QString &table, const QString &column, qint64 rowid, QIODevice &source);
    void readBlob(const QString &table, const QString &column, qint64 rowid, QIODevice &target);
    void copyBlob(const QString &table, const QString &column, qint64 fromRowid, qint64 toRowid);
    // The native expression of a blob of `size` bytes, to be filled by writeBlob.
    QString emptyBlob(qint64 size) const;

    // A native statement prepared once and run many times with new values:
    // for bulk loads, where preparing per row would dominate.
    class Prepared
    {
    public:
        // Returns the key of the row inserted, when the statement is an INSERT.
        qint64 run(const QVariantList &values);

    private:
        friend class SuiteConnection;
        Prepared(std::shared_ptr<EngineStatement> statement, quint64 *anyTableWrites)
            : m_statement(std::move(statement)), m_anyTableWrites(anyTableWrites)
        {}
        std::shared_ptr<EngineStatement> m_statement;
        quint64 *m_anyTableWrites;
    };
    Prepared prepare(const QString &nativeSql);

    // Signals between the clients of one database. A text notified reaches
    // every connection that listens, once its transaction commits: through
    // the server's LISTEN/NOTIFY on PostgreSQL; on SQLite through the table
    // SYS_SIG, which a listener reads again every 100 ms.
    void notify(const QString &payload);
    // From now on: notifications before this call are not waited for.
    void listen();
    // The texts notified since the last call, waiting up to the time given
    // for the first one; empty when none came.
    QStringList waitForNotifications(int timeoutMs);

    ContentVersion contentVersion(const QString &table) const;

    const Dialect &dialect() const;
    QSqlDatabase database() const;
    QString engine() const; // "sqlite" or "postgresql"

    // Table and index names (lower case, "table" or "index") and a table's
    // columns (lower case), as the engine's catalog has them.
    QStringList objectNames(const QString &type);
    QStringList columnNames(const QString &table);

    // Company prefix used for per-company routines called without one ("A01_").
    void setCompanyPrefix(const QString &prefix);
    QString companyPrefix() const;

    void setRoutines(const RoutineCatalog *routines);

    // The type code the value formatter uses for a value of this kind.
    static qint32 typeCodeOf(const QVariant &value);

    // The suite's own bookkeeping (error log, configuration) inserts rows on
    // the same connection; like a procedure's inserts in SQL Server, they
    // must not change what SCOPE_IDENTITY() gives the caller afterwards.
    class SeparateScope
    {
    public:
        explicit SeparateScope(SuiteConnection &connection);
        ~SeparateScope();

        SeparateScope(const SeparateScope &) = delete;
        SeparateScope &operator=(const SeparateScope &) = delete;

    private:
        SuiteConnection &m_connection;
        std::optional<qint64> m_saved;
    };

    // Explicit transactions; nested scopes join the outer one.
    class Transaction
    {
    public:
        explicit Transaction(SuiteConnection &connection);
        ~Transaction(); // rolls back unless committed
        void commit();

        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;

    private:
        SuiteConnection &m_connection;
        bool m_outermost = false;
        bool m_done = false;
    };

private:
    explicit SuiteConnection(std::unique_ptr<Engine> engine);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace mrv::suite::db
