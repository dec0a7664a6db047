// The settings and input services the dialog base offers its derived
// dialogs: the data set's typed settings with a one-group cache, per-facility
// settings, named codes, caret insertion, the audited-date check.
#include "controls/DialogBase.h"

#include "foundation/DateTexts.h"
#include "foundation/GlobalRecords.h"
#include "foundation/IBErrorProc.h"
#include "foundation/KansaZumi.h"
#include "foundation/MessageSink.h"
#include "foundation/SettingText.h"
#include "platform/fb/Query.h"
#include "platform/fb/Transaction.h"
#include "platform/fb/TransactionGuard.h"

#include <QLineEdit>

#include <stdexcept>

namespace {

// The database methods below get their transaction here, so a dialog without an open data set
// fails with a usage error before any SQL runs, not with a null dereference.
fb::Transaction &requireTr(fb::Transaction *tr)
{
    if (!tr)
        throw fb::Error::usage(QStringLiteral("No data set is open."));
    return *tr;
}

// The typed reading of the dialog base: ACCREG's rules for every table.
QVariant readTyped(const QString &type, const QString &text)
{
    return SettingTextToValue(TSettingTable::AccReg, type, text);
}

// A result without a value is passed on as it is to BindSettingText; only fnGetSisetuItem also
// turns it into an empty string, for its own return value.
std::optional<QString> writeText(const QString &type, const QVariant &value)
{
    return SettingValueToText(TSettingTable::AccReg, type, value);
}

} // namespace

// Loads all rows of one ACCREG group into REGLIST1 (codes) and REGLIST2 (texts), from which
// fnGetAccReg then answers without a query. Setting the name already held returns at once and does
// not read the table again; an empty name just clears the lists and needs no open data set.
void TBSDI::SetRegGroup(const QString &AValue)
{
    if (AValue == m_regGroup)
        return;
    // The name and the emptied lists are in place before the query. If no data set is open, the
    // exception leaves an empty cache under the new name, and fnGetAccReg then falls through to
    // the table.
    m_regGroup = AValue;
    REGLIST1.clear();
    REGLIST2.clear();
    if (AValue.isEmpty())
        return;
    fb::Transaction &tr = requireTr(m_trDat.get());
    fb::OwnTransaction own(tr);
    try {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP  "));
        q.paramByName(QStringLiteral("AGROUP")).setString(AValue);
        // Both lists grow in the same pass, so index i of one belongs to index i of the other;
        // fnGetAccReg relies on this pairing.
        for (q.open(); !q.eof(); q.next()) {
            REGLIST1.append(q.fieldByName(QStringLiteral("ACODE")).asString());
            REGLIST2.append(q.fieldByName(QStringLiteral("ATEXT")).asString());
        }
        q.close();
        own.commit();
    } catch (...) {
        own.rollback();
        throw;
    }
}

// Reads one setting, from the cached group if it holds the code, otherwise from ACCREG. A code
// missing from the table is inserted with AVal as its text, so reading can write. The type used
// for the conversion is the caller's AType; the stored ATYPE is selected but not consulted.
QVariant TBSDI::fnGetAccReg(const QString &AGroup, const QString &AField, const QString &AType,
                            const QString &AVal)
{
    if (AGroup == m_regGroup) {
        // A code missing from the cached group is no answer yet: it still goes to the table, where
        // it is found or created.
        const int i = int(REGLIST1.indexOf(AField));
        if (i >= 0)
            return readTyped(AType, REGLIST2.value(i));
    }
    fb::Transaction &tr = requireTr(m_trDat.get());
    fb::OwnTransaction own(tr);
    QString text;
    try {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
        q.paramByName(QStringLiteral("AGROUP")).setString(AGroup);
        q.paramByName(QStringLiteral("ACODE")).setString(AField);
        q.open();
        if (!q.eof()) {
            text = q.fieldByName(QStringLiteral("ATEXT")).asString();
            q.close();
        } else {
            // The same query object is reused for the insert, so the finished select is closed
            // before its SQL is replaced.
            q.close();
            q.setSql(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT )"));
            q.paramByName(QStringLiteral("AGROUP")).setString(AGroup);
            q.paramByName(QStringLiteral("ACODE")).setString(AField);
            q.paramByName(QStringLiteral("ATYPE")).setString(AType);
            q.paramByName(QStringLiteral("ATEXT")).setString(AVal);
            q.execute();
            text = AVal;
        }
        own.commit();
    } catch (...) {
        own.rollback();
        throw;
    }
    // Stored text and fresh default take the same conversion, so the first call returns the same
    // kind of value as later ones.
    return readTyped(AType, text);
}

// Changes an existing row only: for a code ACCREG does not hold, the update matches nothing and no
// row is added. Errors are rolled back and passed on to the caller.
void TBSDI::pcPutAccReg(const QString &AGroup, const QString &AField, const QString &AType, const QVariant &AVal)
{
    fb::Transaction &tr = requireTr(m_trDat.get());
    fb::OwnTransaction own(tr);
    try {
        fb::Query q(tr);
        q.setSql(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT WHERE AGROUP=:AGROUP AND ACODE=:ACODE "));
        BindSettingText(q.paramByName(QStringLiteral("ATEXT")), writeText(AType, AVal));
        q.paramByName(QStringLiteral("AGROUP")).setString(AGroup);
        q.paramByName(QStringLiteral("ACODE")).setString(AField);
        q.execute();
        own.commit();
    } catch (...) {
        own.rollback();
        throw;
    }
}

// The per-facility counterpart of fnGetAccReg, keyed by facility code, group and code in SISETREG.
// It has no cache, takes its default as a typed value, and answers a database error with an
// invalid QVariant after reporting it, so callers must expect one.
QVariant TBSDI::fnGetSisetuItem(const QString &ASCODE, const QString &AGroup, const QString &AField,
                                const QString &AType, const QVariant &AVal)
{
    fb::Transaction &tr = requireTr(m_trDat.get());
    fb::OwnTransaction own(tr);
    QString text;
    try {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT RTEXT FROM SISETREG")
                 + QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE").prepend(QLatin1Char(' ')));
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.paramByName(QStringLiteral("RGROUP")).setString(AGroup);
        q.paramByName(QStringLiteral("RCODE")).setString(AField);
        q.open();
        if (!q.eof()) {
            text = q.fieldByName(QStringLiteral("RTEXT")).asString();
            q.close();
        } else {
            q.close();
            // The default is turned into text here and read back at the end, so the caller gets it
            // as a later call would read it from the row.
            text = writeText(AType, AVal).value_or(QString());
            q.setSql(QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT)")
                     + QStringLiteral(" VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"));
            q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
            q.paramByName(QStringLiteral("RGROUP")).setString(AGroup);
            q.paramByName(QStringLiteral("RCODE")).setString(AField);
            q.paramByName(QStringLiteral("RTYPE")).setString(AType);
            BindSettingText(q.paramByName(QStringLiteral("RTEXT")), writeText(AType, AVal));
            q.execute();
        }
        own.commit();
    } catch (const fb::Error &e) {
        fb::commitQuietly(own);
        IBErrorProc(e, QStringLiteral("TBSDI.fnGetSisetuItem"), QString(), true);
        return QVariant();
    } catch (...) {
        fb::commitQuietly(own);
        throw;
    }
    return readTyped(AType, text);
}

// Unlike pcPutAccReg, a database error ends here: it is rolled back and reported, and the caller
// gets no sign of the failure. Other exceptions are passed on.
void TBSDI::pcPutSisetuItem(const QString &ASCODE, const QString &AGroup, const QString &AField,
                            const QString &AType, const QVariant &AVal)
{
    fb::Transaction &tr = requireTr(m_trDat.get());
    fb::OwnTransaction own(tr);
    try {
        fb::Query q(tr);
        q.setSql(QStringLiteral("UPDATE SISETREG SET RTEXT=:RTEXT ")
                 + QStringLiteral("WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"));
        BindSettingText(q.paramByName(QStringLiteral("RTEXT")), writeText(AType, AVal));
        q.paramByName(QStringLiteral("SCODE")).setString(ASCODE);
        q.paramByName(QStringLiteral("RGROUP")).setString(AGroup);
        q.paramByName(QStringLiteral("RCODE")).setString(AField);
        q.execute();
        own.commit();
    } catch (const fb::Error &e) {
        own.rollback();
        IBErrorProc(e, QStringLiteral("TBSDI.pcPutSisetuItem"), QString(), true);
    } catch (...) {
        own.rollback();
        throw;
    }
}

// Looks up a code by its name in ACCDEF2; the result stays empty when no row matches, and the
// first row counts when several do.
QString TBSDI::fnGetSysKCODE(const QString &APar)
{
    fb::Transaction &tr = requireTr(m_trDat.get());
    QString result;
    fb::readInOwn(tr, [&] {
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT KCODE FROM ACCDEF2 WHERE KNAME=:ST"));
        q.paramByName(QStringLiteral("ST")).setString(APar);
        q.open();
        if (!q.eof())
            result = q.fieldByName(QStringLiteral("KCODE")).asString();
        q.close();
    });
    return result;
}

// The reverse of fnGetSysKCODE, from code to name, with its own transaction handling: a database
// error is reported, rolled back and then thrown again, so the caller still has to deal with it.
QString TBSDI::fnGetSysKNAME(const QString &APar)
{
    fb::Transaction &tr = requireTr(m_trDat.get());
    QString result;
    try {
        // A running transaction is used as it is, but the commit below ends it in either case;
        // changes the caller had pending in it are committed too.
        if (!tr.inTransaction())
            tr.start();
        fb::Query q(tr);
        q.setSql(QStringLiteral("SELECT KNAME FROM ACCDEF2 WHERE KCODE=:ST"));
        q.paramByName(QStringLiteral("ST")).setString(APar);
        q.open();
        if (!q.eof())
            result = q.fieldByName(QStringLiteral("KNAME")).asString();
        q.close();
        tr.commit();
    } catch (const fb::Error &e) {
        IBErrorProc(e, QStringLiteral("fnGetSysKname"), QString(), false);
        fb::rollbackQuietly(tr);
        throw;
    }
    return result;
}

// Only computes the new text; the edit itself is not changed, and the caller has to put the result
// in. A sender that is null or no QLineEdit gives an empty string.
QString TBSDI::CaretPosAddText(QObject *ASender, const QString &AText) const
{
    auto *edit = qobject_cast<QLineEdit *>(ASender);
    if (!edit)
        return QString();
    // Qt's default maximum (32767) means the edit has none of its own.
    const int maxLength = edit->maxLength() >= 32767 ? 0 : edit->maxLength();
    // Without a selection the pair is -1 and 0, which makes CaretPosAddTextTo insert at the caret.
    const int selStart = edit->hasSelectedText() ? edit->selectionStart() : -1;
    const int selLength = edit->hasSelectedText() ? int(edit->selectedText().size()) : 0;
    return CaretPosAddTextTo(edit->text(), edit->cursorPosition(), selStart, selLength, maxLength, AText);
}

// Answers 1 for an audited date and 0 otherwise. The warning appears only when AShowMessage is
// exactly 1, and it never alters the result.
int TBSDI::IsKansaZumiHizuke(int AProcType, TDateTime AHizuke, int AKessan, int AShowMessage)
{
    // The leading :: is needed: inside the class this method hides the free function of the same
    // name.
    if (!::IsKansaZumiHizuke(AHizuke, AKessan))
        return 0;
    if (AShowMessage != 1)
        return 1;
    const QString text = KansaZumiMessage(AProcType, HizukeToStr(QStringLiteral("yyyy/mm/dd"), 2, AccInf.KANSA_FIXDATE));
    // A process kind without a text of its own shows no box, yet the date still counts as audited.
    if (!text.isEmpty())
        ShowMessageBox(text, MsgType::Warning);
    return 1;
}
