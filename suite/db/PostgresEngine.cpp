#include "Engine.h"

#include "Dialect.h"
#include "SuiteConnection.h"
#include "host/Failure.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <utility>
#include <vector>

namespace mrv::suite::db {

namespace {

constexpr int kBlobPiece = 1 << 20;

// Type identifiers of the PostgreSQL catalog (pg_type), fixed since ever.
enum TypeOid : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

bool isTransactionControl(const QString &verb)
{
    static const QSet<QString> verbs = {
        QStringLiteral("BEGIN"),    QStringLiteral("START"),     QStringLiteral("COMMIT"), QStringLiteral("END"),
        QStringLiteral("ROLLBACK"), QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE")};
    return verbs.contains(verb);
}

bool changesTheCatalog(const QString &verb)
{
    return verb == QLatin1String("CREATE") || verb == QLatin1String("ALTER") || verb == QLatin1String("DROP");
}

// The suite's native statements mark their values with "?"; libpq numbers
// them ("$1"). Marks inside literals, quoted names and comments stay.
QString numberedParameters(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    int number = 0;
    for (qsizetype at = 0; at < sql.size(); ++at) {
        const QChar c = sql.at(at);
        const QStringView rest = QStringView(sql).mid(at);
        qsizetype end = at;
        if (c == u'\'' || c == u'"') {
            end = sql.indexOf(c, at + 1);
            while (end > 0 && end + 1 < sql.size() && sql.at(end + 1) == c)
                end = sql.indexOf(c, end + 2);
        } else if (rest.startsWith(u"--")) {
            end = sql.indexOf(u'\n', at);
        } else if (rest.startsWith(u"/*")) {
            end = sql.indexOf(QStringLiteral("*/"), at + 2);
            end = end < 0 ? end : end + 1;
        } else if (c == u'?') {
            out += u'$' + QString::number(++number);
            continue;
        }
        end = end < 0 ? sql.size() - 1 : end;
        out += QStringView(sql).mid(at, end - at + 1);
        at = end;
    }
    return out;
}

bool isNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'@' || c == u'#';
}

// The server folds unquoted names to lower case, SQL Server keeps them as
// written: a result column gets back the spelling the statement gave it,
// and a column the statement does not name (SELECT *) the schema's upper case.
QString spelledAsWritten(const QString &column, const QString &sql)
{
    if (column != column.toLower())
        return column; // quoted, as written
    for (qsizetype at = sql.indexOf(column, 0, Qt::CaseInsensitive); at >= 0;
         at = sql.indexOf(column, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + column.size();
        if ((at == 0 || !isNamePart(sql.at(at - 1))) && (end == sql.size() || !isNamePart(sql.at(end))))
            return sql.mid(at, column.size());
    }
    return column.toUpper();
}

const QString kNoNul = QStringLiteral("PostgreSQL cannot store the character U+0000 in a text");

// A text as the server takes it. libpq reads a text value up to its first
// NUL, which would store it cut short without a word.
QByteArray textOf(const QString &text)
{
    if (text.contains(QChar(0)))
        throw Failure(kNoNul);
    return withoutLoneSurrogates(text).toUtf8();
}

// One statement's values as libpq takes them: texts in UTF-8, byte arrays
// as binary, NULL as no value at all.
class Parameters
{
public:
    explicit Parameters(const QVariantList &values)
    {
        m_bytes.reserve(values.size());
        for (const QVariant &value : values)
            add(value);
        for (qsizetype i = 0; i < m_bytes.size(); ++i) {
            m_pointers.push_back(m_null.at(i) ? nullptr : m_bytes.at(i).constData());
            m_lengths.push_back(int(m_bytes.at(i).size()));
        }
    }

    int count() const { return int(m_pointers.size()); }
    const char *const *values() const { return m_pointers.data(); }
    const int *lengths() const { return m_lengths.data(); }
    const int *formats() const { return m_formats.data(); }

private:
    void add(const QVariant &value)
    {
        m_null.push_back(value.isNull());
        m_formats.push_back(value.typeId() == QMetaType::QByteArray ? 1 : 0);
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            m_bytes.push_back(value.toByteArray());
            return;
        case QMetaType::Bool:
            m_bytes.push_back(value.toBool() ? "1" : "0");
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            m_bytes.push_back(QByteArray::number(value.toDouble(), 'g', 17));
            return;
        case QMetaType::QDateTime:
            m_bytes.push_back(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8());
            return;
        default:
            m_bytes.push_back(textOf(value.toString()));
        }
    }

    std::vector<QByteArray> m_bytes;
    std::vector<bool> m_null;
    std::vector<const char *> m_pointers;
    std::vector<int> m_lengths;
    std::vector<int> m_formats;
};

// A libpq result, cleared whatever way its user ends.
class Result
{
public:
    explicit Result(PGresult *result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    PGresult *get() const { return m_result; }
    PGresult *release() { return std::exchange(m_result, nullptr); }
    static bool succeededStatus(const PGresult *result)
    {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    bool succeeded() const { return succeededStatus(m_result); }
    QString errorMessage() const { return QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed(); }

    QueryResult rows(const QString &sql = QString()) const
    {
        QueryResult result;
        const int columns = PQnfields(m_result);
        for (int column = 0; column < columns; ++column)
            result.columns << spelledAsWritten(QString::fromUtf8(PQfname(m_result, column)), sql);
        const int count = PQntuples(m_result);
        result.rows.reserve(count);
        for (int row = 0; row < count; ++row) {
            QVariantList values;
            values.reserve(columns);
            for (int column = 0; column < columns; ++column)
                values << value(row, column);
            result.rows << std::move(values);
        }
        result.changedRows = QByteArray(PQcmdTuples(m_result)).toLongLong();
        return result;
    }

private:
    // Text results, read as SQLite gives its values: whole numbers as
    // 64-bit integers (truth values as 1 and 0), dates as the ISO text the
    // server writes, NULL as a null text.
    QVariant value(int row, int column) const
    {
        if (PQgetisnull(m_result, row, column))
            return QVariant(QMetaType::fromType<QString>());
        const char *text = PQgetvalue(m_result, row, column);
        const int length = PQgetlength(m_result, row, column);
        switch (PQftype(m_result, column)) {
        case kBool:
            return qlonglong(text[0] == 't' ? 1 : 0);
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return QByteArray::fromRawData(text, length).toLongLong();
        case kFloat4:
        case kFloat8:
        case kNumeric:
            return QByteArray::fromRawData(text, length).toDouble();
        case kBytea:
            return PQfformat(m_result, column) == 1 ? QByteArray(text, length) : unescaped(text);
        default: {
            // Stateless and keeping an initial U+FEFF: the stored text is not a file.
            QStringDecoder utf8(QStringDecoder::Utf8,
                                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            return QString(utf8(QByteArrayView(text, length)));
        }
        }
    }

    static QByteArray unescaped(const char *text)
    {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
        const QByteArray result(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return result;
    }

    PGresult *m_result;
};

PGconn *postgresHandle(const QSqlDatabase &database)
{
    const QVariant handle = database.driver()->handle();
    // PGconn is a typedef: the type is registered under the struct's name.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}

// The URL as shown to users: never with its password.
QString withoutPassword(const QString &location)
{
    QUrl url(location);
    url.setPassword(QString());
    return url.toString();
}

class PostgresEngine : public Engine
{
public:
    PostgresEngine(QSqlDatabase database, QString location)
        : m_database(std::move(database)), m_location(std::move(location))
    {}
    ~PostgresEngine() override
    {
        const QString connection = m_database.connectionName();
        m_database.close();
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    QString name() const override { return QStringLiteral("postgresql"); }
    QString connectionText() const override { return QStringLiteral("Provider=PostgreSQL;Data Source=") + m_location; }
    QSqlDatabase database() const override { return m_database; }
    std::unique_ptr<Dialect> makeDialect() const override { return makePostgresDialect(); }

    QueryResult run(const QString &sql, const QVariantList &values, const StatementHead &head,
                    std::optional<qint64> &insertedKey) override
    {
        if (m_transactionLost)
            return endLostTransaction(head.verb);
        reconnectIfLost();
        if (changesTheCatalog(head.verb))
            m_keyedTables.reset();
        const bool returnsKey = returnsInsertedKey(head);
        const QString text = nativeText(sql, !values.isEmpty(), returnsKey);
        const Parameters parameters(values);
        const auto runOnce = [&] {
            return keyed(returnsKey, insertedKey, runIsolated(text, head.verb, [&] {
                             return PQsendQueryParams(handle(), text.toUtf8().constData(), parameters.count(), nullptr,
                                                      parameters.values(), parameters.lengths(), parameters.formats(),
                                                      0);
                         }));
        };
        // The end of a session and the sending of a statement may cross: a
        // query outside a transaction is asked again on a new session, a
        // write is not, since it may have been done before the answer was
        // lost.
        const bool retriable = head.verb == QLatin1String("SELECT") && !inTransaction();
        try {
            return runOnce();
        } catch (const Failure &) {
            if (!retriable || PQstatus(handle()) == CONNECTION_OK)
                throw;
        }
        reconnectIfLost();
        return runOnce();
    }

    std::unique_ptr<EngineStatement> prepare(const QString &sql, const StatementHead &head, Use use) override;

    // Through a cursor, in batches: libpq's own row-by-row mode would keep
    // the connection busy for anything else until the last row.
    void forEachRow(const QString &sql, const RowVisitor &visit) override
    {
        reconnectIfLost();
        const bool ownTransaction = !inTransaction();
        if (ownTransaction)
            command("BEGIN");
        try {
            static QAtomicInteger<quint64> counter;
            const QString cursor = QStringLiteral("mrv_rows_%1").arg(counter.fetchAndAddRelaxed(1));
            execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(cursor) + nativeText(sql, false, false),
                    Parameters({}));
            const QString fetch = QStringLiteral("FETCH FORWARD 1000 FROM ") + cursor;
            for (QueryResult batch = execute(fetch, Parameters({})); !batch.rows.isEmpty();
                 batch = execute(fetch, Parameters({}))) {
                for (const QVariantList &row : std::as_const(batch.rows))
                    visit(row);
            }
            execute(QStringLiteral("CLOSE ") + cursor, Parameters({}));
        } catch (...) {
            if (ownTransaction)
                PQclear(PQexec(handle(), "ROLLBACK"));
            throw;
        }
        if (ownTransaction)
            command("COMMIT");
    }
    bool inTransaction() override
    {
        const PGTransactionStatusType status = PQtransactionStatus(handle());
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    QString beginTransaction() const override { return QStringLiteral("BEGIN"); }
    // Within a transaction, a savepoint holds the read-only mode: rolling
    // back to it gives the transaction its own mode back. The mode is set
    // directly, never under a statement's own savepoint, which would drop it.
    void beginReadOnly() override
    {
        m_readOnlyNested = inTransaction();
        command(m_readOnlyNested ? "SAVEPOINT mrv_read_only; SET TRANSACTION READ ONLY" : "BEGIN READ ONLY");
    }
    void endReadOnly() override
    {
        // After a failure the transaction may be gone already: nothing to undo.
        PQclear(PQexec(handle(), m_readOnlyNested
                                     ? "ROLLBACK TO SAVEPOINT mrv_read_only; RELEASE SAVEPOINT mrv_read_only"
                                     : "ROLLBACK"));
    }

    // The server keeps no number that moves with other sessions' commits
    // and costs nothing to read: every read counts as possibly stale.
    qint64 othersCommits() override { return ++m_reads; }

    QStringList objectNames(const QString &type) override
    {
        static const QHash<QString, QString> queries = {
            {QStringLiteral("index"),
             QStringLiteral("SELECT LOWER(indexname) FROM pg_indexes WHERE schemaname = current_schema()")},
            {QStringLiteral("view"),
             QStringLiteral("SELECT LOWER(viewname) FROM pg_views WHERE schemaname = current_schema()")},
            {QStringLiteral("table"), QStringLiteral("SELECT LOWER(table_name) FROM information_schema.tables WHERE "
                                                     "table_schema = current_schema() AND table_type = 'BASE TABLE'")},
        };
        if (!queries.contains(type))
            throw Failure(QStringLiteral("No catalog of objects of the type %1").arg(type));
        return firstColumnOf(execute(queries.value(type), Parameters({})));
    }

    QStringList columnNames(const QString &table) override
    {
        return firstColumnOf(
            execute(QStringLiteral("SELECT LOWER(column_name) FROM information_schema.columns WHERE "
                                   "table_schema = current_schema() AND table_name = LOWER($1) ORDER BY "
                                   "ordinal_position"),
                    Parameters({table})));
    }

    // The value is sent once, as binary: the server has no piecewise write
    // of a bytea that would not rewrite the whole value for every piece.
    void writeBlob(const QString &table, const QString &column, qint64 rowid, QIODevice &source) override
    {
        const QByteArray content = source.readAll();
        execute(QStringLiteral("UPDATE %1 SET %2 = $1 WHERE RECORD_ID = $2").arg(table, column),
                Parameters({content, rowid}));
    }

    void readBlob(const QString &table, const QString &column, qint64 rowid, QIODevice &target) override
    {
        const QString sql =
            QStringLiteral("SELECT SUBSTRING(%1 FROM $1 FOR $2) FROM %2 WHERE RECORD_ID = $3").arg(column, table);
        for (qint64 offset = 0;; offset += kBlobPiece) {
            const Result piece(exec(sql, Parameters({offset + 1, kBlobPiece, rowid}), 1));
            if (!piece.succeeded())
                throw Failure(QStringLiteral("A stored value could not be read: ") + piece.errorMessage());
            const int length = PQntuples(piece.get()) > 0 ? PQgetlength(piece.get(), 0, 0) : 0;
            if (target.write(PQgetvalue(piece.get(), 0, 0), length) != length)
                throw Failure(QStringLiteral("A stored value could not be written out: %1").arg(target.errorString()));
            if (length < kBlobPiece)
                return;
        }
    }

    void copyBlob(const QString &table, const QString &column, qint64 fromRowid, qint64 toRowid) override
    {
        execute(QStringLiteral("UPDATE %1 SET %2 = (SELECT S.%2 FROM %1 S WHERE S.RECORD_ID = $1) WHERE RECORD_ID = $2")
                    .arg(table, column),
                Parameters({fromRowid, toRowid}));
    }

    void notify(const QString &payload) override
    {
        execute(QStringLiteral("SELECT pg_notify('mrv_signals', $1)"), Parameters({payload}));
    }

    void listen() override { command("LISTEN mrv_signals"); }

    QStringList waitForNotifications(int timeoutMs) override
    {
        PGconn *connection = handle();
        QDeadlineTimer deadline(timeoutMs);
        QStringList payloads;
        for (;;) {
            if (!PQconsumeInput(connection))
                throw Failure(QStringLiteral("The connection to the database was lost: ") +
                              QString::fromUtf8(PQerrorMessage(connection)).trimmed());
            while (PGnotify *notification = PQnotifies(connection)) {
                payloads << QString::fromUtf8(notification->extra);
                PQfreemem(notification);
            }
            if (!payloads.isEmpty() || deadline.hasExpired())
                return payloads;
            pollfd socket{PQsocket(connection), POLLIN, 0};
            ::poll(&socket, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        }
    }

    QString emptyBlob(qint64) const override { return QStringLiteral("DECODE('', 'hex')"); }

private:
    friend class PostgresPrepared;

    // The statement as the server takes it: numbered values, and the key of
    // an INSERT's rows returned for SCOPE_IDENTITY().
    QString nativeText(const QString &sql, bool hasValues, bool returnsKey)
    {
        if (sql.contains(QChar(0)))
            throw Failure(kNoNul);
        QString text = withoutLoneSurrogates(hasValues ? numberedParameters(sql) : sql);
        if (returnsKey)
            text += QStringLiteral(" RETURNING RECORD_ID");
        return text;
    }

    bool returnsInsertedKey(const StatementHead &head)
    {
        return head.verb == QLatin1String("INSERT") && isKeyed(head.table);
    }

    // The rows an INSERT returned give its key, not a result.
    static QueryResult keyed(bool returnsKey, std::optional<qint64> &insertedKey, QueryResult result)
    {
        if (!returnsKey)
            return result;
        if (!result.rows.isEmpty())
            insertedKey = result.rows.last().first().toLongLong();
        return {};
    }

    // Inside a transaction a failed statement would abort the whole of it;
    // with SQL Server, as with SQLite, the transaction goes on without that
    // statement. A savepoint around each statement keeps that rule, except
    // for bulk loads (prepared statements), which fail whole anyway. `send`
    // puts the statement on the wire (PQsendQuery...).
    enum class Isolation { PerStatement, None };
    template <typename Send>
    QueryResult runIsolated(const QString &sql, const QString &verb, Send send,
                            Isolation isolation = Isolation::PerStatement)
    {
        const bool isolated = isolation == Isolation::PerStatement && inTransaction() && !isTransactionControl(verb);
        try {
            const Result result(isolated ? withSavepoint(send) : sent(send()));
            if (!result.succeeded()) {
                const QString message = result.errorMessage();
                if (isolated && PQstatus(handle()) == CONNECTION_OK)
                    command("ROLLBACK TO SAVEPOINT mrv_statement");
                throw Failure(message);
            }
            return result.rows(sql);
        } catch (const Failure &) {
            m_transactionLost = isolated && PQstatus(handle()) != CONNECTION_OK;
            throw;
        }
    }

    // The result of what was just sent, as PQexec gives it: the last one,
    // or one holding the connection's error when nothing came.
    PGresult *sent(int queued)
    {
        PGconn *connection = handle();
        PGresult *last = nullptr;
        if (queued) {
            while (PGresult *next = PQgetResult(connection)) {
                PQclear(last);
                last = next;
            }
        }
        return last ? last : PQmakeEmptyPGresult(connection, PGRES_FATAL_ERROR);
    }

    // Savepoint, statement and release go to the server in one pipeline: a
    // round trip rather than three. After a failed statement the savepoint
    // is still there to roll back to.
    template <typename Send> PGresult *withSavepoint(Send send)
    {
        PGconn *connection = handle();
        if (!PQenterPipelineMode(connection))
            return PQmakeEmptyPGresult(connection, PGRES_FATAL_ERROR);
        const auto sendCommand = [connection](const char *sql) {
            return PQsendQueryParams(connection, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        };
        const bool queued = sendCommand("SAVEPOINT mrv_statement") && send() &&
                            sendCommand("RELEASE SAVEPOINT mrv_statement") && PQpipelineSync(connection);
        std::array<PGresult *, 3> results{}; // savepoint, statement, release
        for (PGresult *&result : results)
            result = sent(queued);
        if (queued)
            PQclear(PQgetResult(connection)); // the sync point
        PQexitPipelineMode(connection);
        // The first that failed tells why, else the statement's is the result.
        std::size_t told = 1;
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!Result::succeededStatus(results.at(i))) {
                told = i;
                break;
            }
        }
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i != told)
                PQclear(results.at(i));
        }
        return results.at(told);
    }

    PGconn *handle() const
    {
        PGconn *connection = postgresHandle(m_database);
        if (!connection)
            throw Failure(QStringLiteral("The database is not open"));
        return connection;
    }

    // A server restarted while this client was idle has closed the
    // connection: reading what it sent shows that before anything is sent,
    // and the connection is opened again once. Inside a transaction nothing
    // can be saved: the statement fails as the transaction did.
    void reconnectIfLost()
    {
        PGconn *connection = handle();
        if (PQtransactionStatus(connection) != PQTRANS_IDLE && PQstatus(connection) == CONNECTION_OK)
            return;
        // The server's farewell and the end of the stream may come apart:
        // read while there is something to read.
        pollfd socket{PQsocket(connection), POLLIN, 0};
        while (PQstatus(connection) == CONNECTION_OK && ::poll(&socket, 1, 0) > 0 && PQconsumeInput(connection)) {
        }
        if (PQstatus(connection) == CONNECTION_OK)
            return;
        PQreset(connection);
        if (PQstatus(connection) != CONNECTION_OK)
            throw Failure(
                QStringLiteral("The connection to %1 was lost and could not be opened again: %2")
                    .arg(withoutPassword(m_location), QString::fromUtf8(PQerrorMessage(connection)).trimmed()));
        ++m_sessions;
        configureSession(connection);
    }

    PGresult *exec(const QString &sql, const Parameters &parameters, int resultFormat = 0) const
    {
        return PQexecParams(handle(), sql.toUtf8().constData(), parameters.count(), nullptr, parameters.values(),
                            parameters.lengths(), parameters.formats(), resultFormat);
    }

    QueryResult execute(const QString &sql, const Parameters &parameters)
    {
        const Result result(exec(sql, parameters));
        if (!result.succeeded())
            throw Failure(result.errorMessage());
        return result.rows();
    }

    // The session ended inside a transaction, and the server rolled the
    // transaction back. Until its owner ends it, nothing may run as if it
    // went on, and a COMMIT must not quietly succeed on a new session.
    QueryResult endLostTransaction(const QString &verb)
    {
        const bool ends =
            verb == QLatin1String("ROLLBACK") || verb == QLatin1String("COMMIT") || verb == QLatin1String("END");
        m_transactionLost = !ends;
        if (verb == QLatin1String("ROLLBACK"))
            return {};
        throw Failure(QStringLiteral("The connection to the database was lost: the transaction was rolled back"));
    }

    void command(const char *sql)
    {
        const Result result(PQexec(handle(), sql));
        if (!result.succeeded())
            throw Failure(result.errorMessage());
    }

    bool isKeyed(const QString &table)
    {
        if (!m_keyedTables) {
            m_keyedTables = QSet<QString>();
            for (const QString &name : firstColumnOf(execute(
                     QStringLiteral("SELECT UPPER(table_name) FROM information_schema.columns WHERE table_schema = "
                                    "current_schema() AND column_name = 'record_id'"),
                     Parameters({}))))
                m_keyedTables->insert(name);
        }
        return m_keyedTables->contains(table);
    }

public:
    // Dates as ISO text, notices kept out of the user's terminal.
    static void configureSession(PGconn *connection)
    {
        PQsetNoticeProcessor(
            connection, [](void *, const char *) {}, nullptr);
        // Compiling a statement to machine code pays for itself on long
        // reports, not on the short statements of this component: costed
        // high on a large table it took longer than running it, every time.
        PQclear(PQexec(connection, "SET datestyle = 'ISO, YMD'; SET client_min_messages = warning; SET jit = off"));
    }

private:
    QSqlDatabase m_database;
    QString m_location;
    std::optional<QSet<QString>> m_keyedTables;
    bool m_transactionLost = false;
    bool m_readOnlyNested = false;
    qint64 m_reads = 0;
    // Server sessions opened again so far: prepared statements die with theirs.
    quint64 m_sessions = 0;
};

// A statement prepared on the server under a name of its own, again after
// the session was opened anew.
class PostgresPrepared : public EngineStatement
{
public:
    PostgresPrepared(PostgresEngine &engine, const QString &sql, const StatementHead &head,
                     PostgresEngine::Isolation isolation)
        : m_engine(engine), m_verb(head.verb), m_returnsKey(engine.returnsInsertedKey(head)),
          m_text(engine.nativeText(sql, true, m_returnsKey)), m_isolation(isolation)
    {
        static QAtomicInteger<quint64> counter;
        m_name = "mrv_prepared_" + QByteArray::number(counter.fetchAndAddRelaxed(1));
        prepareOnServer();
    }

    ~PostgresPrepared() override
    {
        PGconn *connection = m_engine.handle();
        if (m_session == m_engine.m_sessions && PQstatus(connection) == CONNECTION_OK &&
            PQtransactionStatus(connection) != PQTRANS_INERROR)
            PQclear(PQexec(connection, ("DEALLOCATE " + m_name).constData()));
    }

    QueryResult run(const QVariantList &values, std::optional<qint64> &insertedKey) override
    {
        if (m_engine.m_transactionLost)
            return m_engine.endLostTransaction(m_verb);
        m_engine.reconnectIfLost();
        if (m_session != m_engine.m_sessions)
            prepareOnServer();
        const Parameters parameters(values);
        return PostgresEngine::keyed(m_returnsKey, insertedKey,
                                     m_engine.runIsolated(
                                         m_text, m_verb,
                                         [&] {
                                             return PQsendQueryPrepared(m_engine.handle(), m_name.constData(),
                                                                        parameters.count(), parameters.values(),
                                                                        parameters.lengths(), parameters.formats(), 0);
                                         },
                                         m_isolation));
    }

private:
    void prepareOnServer()
    {
        const QByteArray text = m_text.toUtf8();
        const Result prepared(PQprepare(m_engine.handle(), m_name.constData(), text.constData(), 0, nullptr));
        if (!prepared.succeeded())
            throw Failure(prepared.errorMessage());
        m_session = m_engine.m_sessions;
    }

    PostgresEngine &m_engine;
    QString m_verb;
    bool m_returnsKey;
    QString m_text;
    PostgresEngine::Isolation m_isolation;
    QByteArray m_name;
    quint64 m_session = 0;
};

std::unique_ptr<EngineStatement> PostgresEngine::prepare(const QString &sql, const StatementHead &head, Use use)
{
    return std::make_unique<PostgresPrepared>(*this, sql, head,
                                              use == Use::BulkLoad ? PostgresEngine::Isolation::None
                                                                   : PostgresEngine::Isolation::PerStatement);
}

QSqlDatabase postgresDatabase(const QString &location)
{
    const QUrl url(location);
    if (!url.isValid() || url.host().isEmpty() || url.path().size() < 2)
        throw Failure(
            QStringLiteral("%1 is not a PostgreSQL address: postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE")
                .arg(withoutPassword(location)));
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), uniqueConnectionName());
    database.setHostName(url.host());
    database.setPort(url.port(5432));
    database.setUserName(url.userName());
    database.setPassword(url.password());
    database.setDatabaseName(url.path().mid(1));
    QStringList options;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        options << key + u'=' + value;
    database.setConnectOptions(options.join(u';'));
    return database;
}

} // namespace

std::unique_ptr<Engine> openPostgresEngine(const QString &location)
{
    auto engine = std::make_unique<PostgresEngine>(postgresDatabase(location), location);
    QSqlDatabase database = engine->database();
    if (!database.open())
        throw Failure(QStringLiteral("Cannot open the database %1: %2")
                          .arg(withoutPassword(location), engineMessage(database.lastError())));
    PostgresEngine::configureSession(postgresHandle(database));
    return engine;
}

} // namespace mrv::suite::db
