/*
 * Drives the Firebird services manager through one handle, m_service, which attach() opens and
 * detach() closes; calls that need it throw fb::Error while it is null. An action such as backup
 * or restore packs its arguments into a parameter block and hands it to run(), which starts it and
 * blocks in drain() until its output ends. If that fails, waitUntilIdle() polls the service before
 * the error goes on to the caller. Queries for properties take another path: queryInfo() fetches a
 * tagged byte reply, and parseDbInfo() or parseString() unpacks it.
 */
#include "platform/fb/Services.h"

#include "platform/fb/FbApi.h"

#include <ibase.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <vector>

namespace fb {

using detail::Status;

namespace {
// "Summary of validation errors" (message 24 of the repair tool's facility).
constexpr int ValidationErrorsFound = 335740952;
// How long a failed action may take to wind down, and the polling step.
constexpr int IdleWaitMs = 30000;
// With 2 ms between polls, a full wait of 30 s makes at most about 15000 queries.
constexpr unsigned long IdlePollMs = 2;
} // namespace

Services::Services() = default;

Services::~Services()
{
    detach();
}

void Services::attach(const QString &serviceName, const QString &user, const QString &password)
{
    // A second attach() replaces the first: the old handle is given up before the new one is asked
    // for, so a failure here does not leave the former attachment in place.
    detach();
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_ATTACH);
    // An empty user or password is left out of the block altogether, not sent as an empty text.
    if (!user.isEmpty())
        spb.string(isc_spb_user_name, user.toUtf8());
    if (!password.isEmpty())
        spb.string(isc_spb_password, password.toUtf8());
    if (detail::namesLocalEngine(serviceName))
        spb.string(isc_spb_config, QByteArray(detail::EngineOnlyConfig));
    const QByteArray name = serviceName.toUtf8();
    Status st;
    // The status is checked last, so the exit handler is armed after a failed attach as well.
    m_service = detail::dispatcher()->attachServiceManager(&st, name.constData(), spb.length(), spb.buffer());
    detail::armExitHandler();
    st.check();
}

// Does not report a failed detach, since the destructor runs it too. Calling it twice does no
// harm, because the handle is null after the first call.
void Services::detach()
{
    if (!m_service)
        return;
    Status st;
    m_service->detach(&st);
    // A successful detach already frees the interface; only after a failed one is the reference
    // still ours to release.
    if (st.failed())
        m_service->release();
    m_service = nullptr;
}

void Services::requireAttached() const
{
    if (!m_service)
        throw Error::usage(QStringLiteral("services manager is not attached"));
}

// Takes the block first and its length second, the reverse of the engine's own start().
void Services::start(const unsigned char *spb, unsigned length)
{
    Status st;
    m_service->start(&st, length, spb);
    st.check();
}

void Services::run(const unsigned char *spb, unsigned length, const LineHandler &onLine)
{
    try {
        start(spb, length);
        drain(onLine);
    } catch (const Error &e) {
        // The engine hands out an action's error while its worker is still
        // winding down; starting the next action before it is done fails with
        // "service is currently busy".
        waitUntilIdle(e.code());
        throw;
    }
}

// Asks again and again whether an action is running, and returns at the first "no", at an
// unexpected reply or at the deadline. It does not tell these apart, so returning is no proof that
// the service is idle.
void Services::waitUntilIdle(int actionError)
{
    const QDeadlineTimer deadline(IdleWaitMs);
    for (;;) {
        try {
            const QByteArray reply = queryInfo(isc_info_svc_running);
            const auto *p = reinterpret_cast<const unsigned char *>(reply.constData());
            // The reply is a tag byte and a 4-byte number, hence at least 5 bytes; zero means that
            // nothing is running.
            if (reply.size() < 5 || p[0] != isc_info_svc_running || detail::readInt(p + 1, 4) == 0)
                return;
        } catch (const Error &e) {
            // The service may repeat the action's error once; any other error
            // means it cannot tell, and the caller gets the action's error.
            if (e.code() != actionError)
                return;
        }
        // Tested after the query, so the service is asked at least once.
        if (deadline.hasExpired())
            return;
        QThread::msleep(IdlePollMs);
    }
}

void Services::drain(const LineHandler &onLine)
{
    // isc_info_svc_to_eof returns raw text, so blank lines of the output stay
    // distinguishable from its end.
    const unsigned char items[] = {isc_info_svc_to_eof};
    std::vector<unsigned char> buffer(16384);
    // Holds the bytes after the last newline until the next reply, so a line or a UTF-8 character
    // split between two replies is decoded whole: "ab" and then "c\r\n" give the one line "abc".
    QByteArray pending;
    for (;;) {
        Status st;
        m_service->query(&st, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
        st.check();
        const unsigned char *p = buffer.data();
        const unsigned char *end = p + buffer.size();
        // Set when the reply says that output is cut short or not ready yet. Such a round may
        // bring no bytes and still must not end the loop.
        bool more = false;
        qsizetype got = 0;
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_to_eof) {
                const int n = int(detail::readInt(p, 2)) & 0xFFFF;
                p += 2;
                pending.append(reinterpret_cast<const char *>(p), n);
                p += n;
                got += n;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready
                       || item == isc_info_svc_timeout) {
                more = true;
            } else {
                break;
            }
        }
        // Runs between two queries on the calling thread, so a slow handler delays the next read.
        // Without a handler the lines are still cut off, which keeps pending from growing.
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            QByteArray line = pending.left(nl);
            pending.remove(0, nl + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (onLine)
                onLine(QString::fromUtf8(line));
        }
        // The output is over only when a round brought no bytes and no sign of more to come.
        if (got == 0 && !more)
            break;
    }
    // A last line without a newline would otherwise be lost.
    if (!pending.isEmpty() && onLine)
        onLine(QString::fromUtf8(pending));
}

void Services::backup(const QString &database, const QString &backupFile, const BackupOptions &options,
                      const LineHandler &onLine)
{
    requireAttached();
    int flags = 0;
    if (options.ignoreLimbo)
        flags |= isc_spb_bkp_ignore_limbo;
    if (options.noGarbageCollection)
        flags |= isc_spb_bkp_no_garbage_collect;
    if (options.nonTransportable)
        flags |= isc_spb_bkp_non_transportable;
    if (options.ignoreChecksums)
        flags |= isc_spb_bkp_ignore_checksums;
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_backup)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .string(isc_spb_bkp_file, QFile::encodeName(backupFile))
        .integer(isc_spb_options, flags);
    // Progress lines are asked for only when someone takes them. The action is drained either way,
    // since that is how its end and its errors are seen.
    if (onLine)
        spb.tag(isc_spb_verbose);
    run(spb.buffer(), spb.length(), onLine);
}

void Services::restore(const QString &backupFile, const QString &database, const RestoreOptions &options,
                       const LineHandler &onLine)
{
    requireAttached();
    // The create flag is sent in every case and replace is added to it, so the default options
    // send both.
    int flags = isc_spb_res_create;
    if (options.replace)
        flags |= isc_spb_res_replace;
    if (options.deactivateIndexes)
        flags |= isc_spb_res_deactivate_idx;
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_restore)
        .string(isc_spb_bkp_file, QFile::encodeName(backupFile))
        .string(isc_spb_dbname, QFile::encodeName(database))
        .integer(isc_spb_options, flags)
        .byte(isc_spb_res_access_mode, options.readOnly ? isc_spb_res_am_readonly : isc_spb_res_am_readwrite);
    // Zero or less leaves the item out of the block, and the choice stays with the engine or the
    // backup.
    if (options.pageBuffers > 0)
        spb.integer(isc_spb_res_buffers, options.pageBuffers);
    if (options.pageSize > 0)
        spb.integer(isc_spb_res_page_size, options.pageSize);
    spb.tag(isc_spb_verbose);
    run(spb.buffer(), spb.length(), onLine);
}

void Services::setPageBuffers(const QString &database, int pageBuffers)
{
    requireAttached();
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .integer(isc_spb_prp_page_buffers, pageBuffers);
    // No output is wanted here, but run() still drains it, so the call returns after the action's
    // output has ended and a late error reaches the caller.
    run(spb.buffer(), spb.length(), {});
}

void Services::setForcedWrites(const QString &database, bool forced)
{
    requireAttached();
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .byte(isc_spb_prp_write_mode, forced ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async);
    run(spb.buffer(), spb.length(), {});
}

void Services::shutdown(const QString &database, Shutdown mode)
{
    requireAttached();
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    // Waiting no second for attachments to go: one that is there fails it.
    spb.tag(isc_action_svc_properties)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .byte(isc_spb_prp_shutdown_mode, mode == Shutdown::Full ? isc_spb_prp_sm_full : isc_spb_prp_sm_single)
        .integer(isc_spb_prp_attachments_shutdown, 0);
    run(spb.buffer(), spb.length(), {});
}

// Sets the normal state outright, so one call undoes Single and Full alike.
void Services::bringOnline(const QString &database)
{
    requireAttached();
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_properties)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    run(spb.buffer(), spb.length(), {});
}

ValidationResult Services::validate(const QString &database, const ValidateOptions &options)
{
    requireAttached();
    int flags = isc_spb_rpr_validate_db;
    if (options.full)
        flags |= isc_spb_rpr_full;
    if (options.ignoreChecksum)
        flags |= isc_spb_rpr_ignore_checksum;
    detail::Xpb spb(Firebird::IXpbBuilder::SPB_START);
    spb.tag(isc_action_svc_repair)
        .string(isc_spb_dbname, QFile::encodeName(database))
        .integer(isc_spb_options, flags);
    ValidationResult result;
    // Keeps every line, but only one with visible text marks the database as damaged: two blank
    // lines give two entries and sound stays true.
    auto collect = [&result](const QString &line) {
        result.lines.append(line);
        if (!line.trimmed().isEmpty())
            result.sound = false;
    };
    // Damage is a result here, not a failure: its error text is added after the lines already
    // read. Any other error is thrown on and the lines collected so far are dropped.
    try {
        run(spb.buffer(), spb.length(), collect);
    } catch (const Error &e) {
        // The engine reports the damage it found as the service's final error.
        if (e.code() != ValidationErrorsFound)
            throw;
        for (const QString &line : e.messageLines())
            collect(line);
        // Needed in case the error carries no line with text, when collect() would leave sound
        // true.
        result.sound = false;
    }
    return result;
}

// Returns the whole 32768-byte buffer, not just the part the engine filled, so a caller must find
// the end of the answer by its tags and lengths.
QByteArray Services::queryInfo(unsigned char item)
{
    requireAttached();
    const unsigned char items[] = {item};
    std::vector<unsigned char> buffer(32768);
    Status st;
    m_service->query(&st, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
    st.check();
    return QByteArray(reinterpret_cast<const char *>(buffer.data()), qsizetype(buffer.size()));
}

namespace {

struct DbInfo {
    int attachments = 0;
    QStringList names;
};

// Reads a leading tag, then items up to an end tag. A number takes 5 bytes (tag and 4-byte value),
// a name 3 bytes and its text, so a 12-byte path moves p by 15.
DbInfo parseDbInfo(const QByteArray &reply)
{
    DbInfo info;
    const auto *p = reinterpret_cast<const unsigned char *>(reply.constData());
    const unsigned char *end = p + reply.size();
    if (p >= end || *p != isc_info_svc_svr_db_info)
        throw Error::usage(QStringLiteral("unexpected reply to the attached-databases query"));
    ++p;
    while (p < end && *p != isc_info_flag_end && *p != isc_info_end) {
        const unsigned char tag = *p++;
        // The number of databases is not kept, but its 4 bytes must be stepped over to reach the
        // next tag.
        if (tag == isc_spb_num_att || tag == isc_spb_num_db) {
            const int v = int(detail::readInt(p, 4));
            p += 4;
            if (tag == isc_spb_num_att)
                info.attachments = v;
        } else if (tag == isc_spb_dbname) {
            const int n = int(detail::readInt(p, 2)) & 0xFFFF;
            p += 2;
            info.names.append(QFile::decodeName(QByteArray(reinterpret_cast<const char *>(p), n)));
            p += n;
        } else {
            // The length of an unknown item cannot be known, so reading stops and what was
            // gathered so far is returned.
            break;
        }
    }
    return info;
}

// Expects the tag asked for, a 2-byte length and the text from byte 3. The length is capped by the
// bytes held: in a 32768-byte reply, 40000 would be cut to 32765.
QString parseString(const QByteArray &reply, unsigned char item)
{
    const auto *p = reinterpret_cast<const unsigned char *>(reply.constData());
    if (reply.size() < 3 || p[0] != item)
        throw Error::usage(QStringLiteral("unexpected reply to a services query"));
    const int n = int(detail::readInt(p + 1, 2)) & 0xFFFF;
    return QString::fromUtf8(reinterpret_cast<const char *>(p + 3), qMin<qsizetype>(n, reply.size() - 3));
}

} // namespace

QStringList Services::attachedDatabases()
{
    return parseDbInfo(queryInfo(isc_info_svc_svr_db_info)).names;
}

// Sends a query of its own, so the count may belong to a later moment than a list from
// attachedDatabases().
int Services::attachmentCount()
{
    return parseDbInfo(queryInfo(isc_info_svc_svr_db_info)).attachments;
}

QString Services::serverVersion()
{
    // The item is given twice because the parser checks that the reply opens with the tag that was
    // asked for.
    return parseString(queryInfo(isc_info_svc_server_version), isc_info_svc_server_version);
}

QString Services::rootDirectory()
{
    return parseString(queryInfo(isc_info_svc_get_env), isc_info_svc_get_env);
}

} // namespace fb
