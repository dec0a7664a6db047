#include "platform/fb/Database.h"

#include "platform/fb/FbApi.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"

#include <ibase.h>

#include <QFile>
#include <QRegularExpression>

#include <mutex>

namespace fb {

using detail::Status;

bool isLocalFileName(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) && !name.contains(QLatin1Char(':'));
}

QString Database::databaseName(const QString &host, int port, const QString &path)
{
    if (host.isEmpty())
        return path;
    return QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path);
}

QString Database::serviceName(const QString &host, int port)
{
    return databaseName(host, port, QStringLiteral("service_mgr"));
}

Database::Database() = default;

Database::~Database()
{
    disconnect();
    // Objects that outlive the connection object must not reach back into it.
    for (Transaction *t : std::as_const(m_transactions))
        t->forgetDatabase(this);
    for (Query *q : std::as_const(m_queries))
        q->forgetDatabase(this);
}

void Database::connect(const ConnectParams &params)
{
    attach(params, false, 0);
}

void Database::create(const ConnectParams &params, int pageSize)
{
    attach(params, true, pageSize);
}

namespace {

int refuseSignalShutdown(const int reason, const int, void *)
{
    // Non-zero at the confirmation step cancels the engine's own shutdown.
    return reason == fb_shutrsn_signal ? 1 : 0;
}

} // namespace

void keepConnectionsOnSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
    });
}

void Database::attach(const ConnectParams &params, bool create, int pageSize)
{
    disconnect();
    if (params.database.isEmpty())
        throw Error::usage(QStringLiteral("no database name given"));
    // A Windows drive path that no mapping turned into a local one would reach
    // the engine as "host:path" and make it dial a computer named after the
    // drive letter.
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    if (drivePath.match(params.database).hasMatch())
        throw Error::usage(
            QStringLiteral("ドライブ「%1」のパスに対応するこのコンピュータのフォルダが設定されていません"
                           "（pathmap.ini の [PathMap]）：%2")
                .arg(params.database.left(2), params.database));

    if (params.localOnly && !isLocalFileName(params.database))
        throw Error::usage(
            QStringLiteral("スタンドアロンの環境では、このコンピュータ上のデータベースしか開けません。"
                           "サーバー名の付いたパスや「:」を含むパスは使用できません：%1")
                .arg(params.database));

    detail::Xpb dpb(Firebird::IXpbBuilder::DPB);
    if (!params.user.isEmpty())
        dpb.string(isc_dpb_user_name, params.user.toUtf8());
    if (!params.password.isEmpty())
        dpb.string(isc_dpb_password, params.password.toUtf8());
    if (!params.role.isEmpty())
        dpb.string(isc_dpb_sql_role_name, params.role.toUtf8());
    if (!params.charSet.isEmpty())
        dpb.string(isc_dpb_lc_ctype, params.charSet.toUtf8());
    dpb.integer(isc_dpb_sql_dialect, params.dialect);
    if (detail::namesLocalEngine(params.database))
        dpb.string(isc_dpb_config, QByteArray(detail::EngineOnlyConfig));
    if (create) {
        if (pageSize > 0)
            dpb.integer(isc_dpb_page_size, pageSize);
        if (!params.charSet.isEmpty())
            dpb.string(isc_dpb_set_db_charset, params.charSet.toUtf8());
    }

    // File names go to the engine as the bytes the file system uses.
    const QByteArray name = QFile::encodeName(params.database);
    Status st;
    Firebird::IAttachment *att = create
        ? detail::dispatcher()->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer())
        : detail::dispatcher()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
    detail::armExitHandler();
    st.check();
    m_attachment = att;
    m_name = params.database;
    m_charSet = params.charSet;
    m_dialect = params.dialect;
    m_readOnly = false;
    // A database in read-only mode refuses every write transaction, even one
    // that only reads; transactions on it start as read-only ones.
    const unsigned char items[] = {isc_info_db_read_only};
    unsigned char reply[16] = {};
    Status info;
    att->getInfo(&info, sizeof items, items, sizeof reply, reply);
    if (!info.failed() && reply[0] == isc_info_db_read_only) {
        const int len = int(detail::readInt(reply + 1, 2));
        m_readOnly = len > 0 && detail::readInt(reply + 3, len) != 0;
    }
}

void Database::releaseUsers()
{
    for (Query *q : std::as_const(m_queries))
        q->databaseClosing();
    for (Transaction *t : std::as_const(m_transactions))
        t->databaseClosing();
}

void Database::disconnect()
{
    if (!m_attachment)
        return;
    releaseUsers();
    Status st;
    m_attachment->detach(&st);
    if (st.failed())
        m_attachment->release(); // broken connection: drop our reference anyway
    m_attachment = nullptr;
}

void Database::drop()
{
    if (!m_attachment)
        throw Error::usage(QStringLiteral("database is not connected"));
    releaseUsers();
    Status st;
    m_attachment->dropDatabase(&st);
    if (st.failed()) {
        Error e = detail::errorFromStatus(st.get());
        // A failed drop leaves the attachment open; keep it usable.
        throw e;
    }
    m_attachment = nullptr;
}

bool Database::ping()
{
    if (!m_attachment)
        return false;
    Status st;
    m_attachment->ping(&st);
    return !st.failed();
}

} // namespace fb
