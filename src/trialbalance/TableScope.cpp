/*
 * Turns the facility and department settings of a computation into SQL conditions with named
 * parameters. MakeScopeCondition picks the codes, reading the members of a group through the
 * lookup query; sql() then gives the text to build into a statement, and bind() fills the
 * parameters of that statement under the same names. The text carries no leading WHERE or AND and
 * may be empty, so the caller has to join it accordingly.
 */
#include "trialbalance/TableScope.h"

#include "foundation/TextUtils.h"
#include "platform/fb/Query.h"

TScopeCondition TScopeCondition::none(const QString &field)
{
    TScopeCondition c;
    c.m_field = field;
    return c;
}

TScopeCondition TScopeCondition::one(const QString &field, const QString &code)
{
    TScopeCondition c;
    c.m_field = field;
    c.m_kind = Kind::One;
    c.m_codes = QStringList{code};
    return c;
}

TScopeCondition TScopeCondition::list(const QString &field, const QStringList &codes)
{
    TScopeCondition c;
    c.m_field = field;
    // An empty list gives the same condition as none(): a group without members does not restrict
    // the rows, and no empty IN () is built.
    if (!codes.isEmpty()) {
        c.m_kind = Kind::List;
        c.m_codes = codes;
    }
    return c;
}

QString TScopeCondition::paramName(int i) const
{
    // The field name keeps facility and department parameters apart within one statement: SCODE
    // with index 0 gives SCOPE_SCODE_0. The table prefix is not part of the name.
    return QStringLiteral("SCOPE_%1_%2").arg(m_field).arg(i);
}

QString TScopeCondition::sql(const QString &prefix) const
{
    switch (m_kind) {
    case Kind::None:
        return QString();
    case Kind::One:
        return QStringLiteral("(%1%2=:%3)").arg(prefix, m_field, paramName(0));
    case Kind::List: {
        QStringList marks;
        marks.reserve(m_codes.size());
        for (int i = 0; i < m_codes.size(); ++i)
            marks << u':' + paramName(i);
        // Two codes with prefix "A." give (A.SCODE IN (:SCOPE_SCODE_0,:SCOPE_SCODE_1)).
        return QStringLiteral("(%1%2 IN (%3))").arg(prefix, m_field, marks.join(u','));
    }
    }
    return QString();
}

void TScopeCondition::bind(fb::Query &query) const
{
    for (int i = 0; i < m_codes.size(); ++i) {
        const QString name = paramName(i);
        // Parameters the statement lacks are skipped, so a scope can also be bound to a statement
        // that uses just one of its conditions.
        if (query.hasParam(name))
            query.paramByName(name).setString(m_codes.at(i));
    }
}

QString TTableScope::sql(const QString &prefix) const
{
    const QString f = facility.sql(prefix);
    const QString d = department.sql(prefix);
    if (!f.isEmpty() && !d.isEmpty())
        return f + QStringLiteral(" AND ") + d;
    return f.isEmpty() ? d : f;
}

void TTableScope::bind(fb::Query &query) const
{
    facility.bind(query);
    department.bind(query);
}

namespace {

QStringList readCodes(fb::Query &q, const QString &column)
{
    QStringList codes;
    for (q.open(); !q.eof(); q.next())
        codes << q.fieldByName(column).asString();
    q.close();
    return codes;
}

} // namespace

TScopeCondition MakeScopeCondition(const QString &fieldName,
                                   const TCalcSisanhyoSettingRec &setting,
                                   const TACCINF &accInf, fb::Query &lookup)
{
    if (fieldName == QLatin1String("SCODE")) {
        // Nonzero SGROUP makes SCODE a single facility code, zero a group code. Trimming serves
        // the blank test only; the code is bound untrimmed.
        if (setting.SGROUP != 0) {
            if (TrimText(setting.SCODE).isEmpty())
                return TScopeCondition::none(fieldName);
            return TScopeCondition::one(fieldName, setting.SCODE);
        }
        const int jigyo = setting.JigyoKbn;
        // Here the facilities are selected by JigyoKbn, and setting.SCODE is not consulted.
        if (accInf.DATATYPE == 3 && setting.BalanceType == 1
            && (jigyo == 1 || jigyo == 2 || jigyo == 4 || jigyo == 8)) {
            lookup.setSql(QStringLiteral("SELECT SCODE FROM SISETUMST\n"
                                         "WHERE (JK_JIGYOU=:JK_JIGYOU) AND (SCODE<>'')"));
            lookup.paramByName(QStringLiteral("JK_JIGYOU")).setInt(jigyo);
        } else {
            lookup.setSql(QStringLiteral("SELECT SCODE FROM SISETUGROUPLIST\n"
                                         "WHERE (GCODE=:GCODE) AND (SCODE<>'')"));
            lookup.paramByName(QStringLiteral("GCODE")).setString(setting.SCODE);
        }
        return TScopeCondition::list(fieldName, readCodes(lookup, fieldName));
    }
    if (fieldName == QLatin1String("BCODE")) {
        // BGROUP and BCODE follow the same rule as SGROUP and SCODE.
        if (setting.BGROUP != 0) {
            if (TrimText(setting.BCODE).isEmpty())
                return TScopeCondition::none(fieldName);
            return TScopeCondition::one(fieldName, setting.BCODE);
        }
        lookup.setSql(QStringLiteral("SELECT BCODE FROM GROUPLIST\n"
                                     "WHERE (GCODE=:GCODE) AND (BCODE<>'')"));
        lookup.paramByName(QStringLiteral("GCODE")).setString(setting.BCODE);
        return TScopeCondition::list(fieldName, readCodes(lookup, fieldName));
    }
    return TScopeCondition::none(fieldName);
}
