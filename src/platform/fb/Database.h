#pragma once
// One connection to a Firebird database. A plain path opens the file through
// the embedded engine only (no server, not even one on this computer when the
// engine fails); "host/port:path" goes through a server.
// The connection speaks SQL dialect 3 and character set UTF8 unless told
// otherwise. User and password are always supplied by the caller and are not
// kept after the connection is made. Several transactions may run on one
// connection; disconnecting rolls back the transactions that are still active
// and releases the statements of the queries that use it.
#include "platform/fb/Error.h"

#include <QList>
#include <QString>

namespace Firebird {
class IAttachment;
}

namespace fb {

class Transaction;
class Query;

struct ConnectParams {
    ConnectParams() = default;
    ConnectParams(QString database_, QString user_, QString password_, QString role_ = {})
        : database(std::move(database_)), user(std::move(user_)), password(std::move(password_)),
          role(std::move(role_))
    {
    }

    QString database; // plain path (embedded) or "host/port:path" (server)
    QString user;
    QString password;
    QString role;
    QString charSet = QStringLiteral("UTF8");
    int dialect = 3;
    // Stand-alone use of the embedded engine: the database must be a local
    // file ("/..." without a ':' anywhere). A name the client library would
    // take for a server's ("host:path", "host/port:path", "inet://...") is
    // refused before any connection is tried.
    bool localOnly = false;
};

// Whether name is a path the embedded engine opens on this computer and the
// client library never takes for a server's: absolute, without ':'.
bool isLocalFileName(const QString &name);

// The client library ends every connection of the process when SIGINT or
// SIGTERM arrives. A program that handles those signals itself (and gives
// its connections back in order) calls this once to keep them.
void keepConnectionsOnSignals();

class Database {
public:
    static constexpr int DefaultPort = 3051;

    // "host/port:path" for a server, the plain path when host is empty.
    static QString databaseName(const QString &host, int port, const QString &path);
    // The same for the services manager: "host/port:service_mgr" or "service_mgr".
    static QString serviceName(const QString &host, int port);

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Throws fb::Error; connecting an already connected object disconnects it first.
    void connect(const ConnectParams &params);
    // Creates a new database file (default character set = params.charSet) and
    // stays connected to it. pageSize 0 takes the engine's default.
    void create(const ConnectParams &params, int pageSize = 0);
    // Rolls back active transactions, releases statements and detaches.
    // Never throws; does nothing when not connected.
    void disconnect();
    // Drops the connected database (the file is deleted) and disconnects.
    void drop();

    bool isConnected() const { return m_attachment != nullptr; }
    // Asks the server whether the connection still works.
    bool ping();

    // The name the connection was made with (empty when never connected).
    QString name() const { return m_name; }
    int dialect() const { return m_dialect; }
    // The database is in read-only mode (found when connecting).
    bool isReadOnly() const { return m_readOnly; }
    QString charSet() const { return m_charSet; }

    // The attachment of the client library, for the layer's own classes.
    Firebird::IAttachment *attachment() const { return m_attachment; }

private:
    friend class Transaction;
    friend class Query;

    void attach(const ConnectParams &params, bool create, int pageSize);
    void releaseUsers();

    Firebird::IAttachment *m_attachment = nullptr;
    QString m_name;
    QString m_charSet;
    int m_dialect = 3;
    bool m_readOnly = false;
    QList<Transaction *> m_transactions;
    QList<Query *> m_queries;
};

} // namespace fb
