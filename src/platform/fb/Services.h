#pragma once
// The database server's services: backup, restore, validation and the server
// properties (attached databases, version, root folder). "service_mgr" reaches
// the embedded engine of this process and nothing else; "host/port:service_mgr"
// a server (see Database::serviceName). Database and backup file names are
// paths as the engine that runs the service sees them. The verbose output of
// backup and restore is handed line by line to a callback while the service
// runs, which also gives the caller a place to keep its user interface alive.
// User and password are supplied by the caller and not kept.
#include "platform/fb/Error.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace Firebird {
class IService;
}

namespace fb {

struct BackupOptions {
    bool ignoreLimbo = true;
    bool noGarbageCollection = true;
    bool nonTransportable = true;
    bool ignoreChecksums = false;
};

struct RestoreOptions {
    bool replace = true;            // overwrite an existing database file
    bool deactivateIndexes = false; // restore without building the indexes
    int pageBuffers = 0;            // 0: the engine's default; the restore's cache
                                    // and the restored database's setting
    int pageSize = 0;               // 0: the page size of the backup
    bool readOnly = false;          // restored database read-only or read-write
};

struct ValidateOptions {
    bool full = true;
    bool ignoreChecksum = true;
};

struct ValidationResult {
    bool sound = true;   // no line of output other than blank ones
    QStringList lines;   // the service's output
};

class Services {
public:
    using LineHandler = std::function<void(const QString &line)>;

    Services();
    ~Services();
    Services(const Services &) = delete;
    Services &operator=(const Services &) = delete;

    // All throw fb::Error.
    void attach(const QString &serviceName, const QString &user, const QString &password);
    void detach();
    bool isAttached() const { return m_service != nullptr; }

    void backup(const QString &database, const QString &backupFile, const BackupOptions &options = {},
                const LineHandler &onLine = {});
    void restore(const QString &backupFile, const QString &database, const RestoreOptions &options = {},
                 const LineHandler &onLine = {});
    ValidationResult validate(const QString &database, const ValidateOptions &options = {});
    // The page buffers the database asks for when it is opened (its header).
    void setPageBuffers(const QString &database, int pageBuffers);
    // Whether every page the engine writes goes through to the disk at once.
    void setForcedWrites(const QString &database, bool forced);
    // Shuts the database down at once, denying new attachments: Single lets
    // in one attachment of its owner or the administrator, Full none. Fails
    // (isc_shutfail) while any attachment is there; the state is kept in the
    // file's header, so every engine that opens it sees it.
    enum class Shutdown { Single, Full };
    void shutdown(const QString &database, Shutdown mode);
    // Back to normal use after a shutdown.
    void bringOnline(const QString &database);
    // Returns once the last action's worker has wound down (or 30 s passed):
    // its output may end before it has closed the database.
    void waitIdle() { waitUntilIdle(0); }

    // Names of the databases that have attachments (server properties).
    QStringList attachedDatabases();
    int attachmentCount();
    QString serverVersion();
    // The engine's root (installation) folder.
    QString rootDirectory();

private:
    void requireAttached() const;
    void start(const unsigned char *spb, unsigned length);
    // Starts an action and reads its output; a failed action returns only once
    // the service is idle again, so the next action can start.
    void run(const unsigned char *spb, unsigned length, const LineHandler &onLine);
    void waitUntilIdle(int actionError);
    // Reads the output of the running action to its end.
    void drain(const LineHandler &onLine);
    QByteArray queryInfo(unsigned char item);

    Firebird::IService *m_service = nullptr;
};

} // namespace fb
