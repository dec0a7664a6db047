#pragma once
// The facility and department limits of a trial balance computed from the
// balance tables. A limit is a value (no limit, one code or a member list)
// that renders as SQL with placeholders and binds its codes, so no code is
// ever pasted into a statement's text.
#include "foundation/AccInfRec.h"
#include "foundation/BalanceRecs.h"

#include <QString>
#include <QStringList>

namespace fb {
class Query;
}

class TScopeCondition {
public:
    enum class Kind { None, One, List };

    TScopeCondition() = default;
    static TScopeCondition none(const QString &field);
    static TScopeCondition one(const QString &field, const QString &code);
    // An empty member list is no limit.
    static TScopeCondition list(const QString &field, const QStringList &codes);

    Kind kind() const { return m_kind; }
    const QString &field() const { return m_field; }
    const QStringList &codes() const { return m_codes; }
    bool isEmpty() const { return m_kind == Kind::None; }

    // "(SCODE=:SCOPE_SCODE_0)" or "(SCODE IN (:SCOPE_SCODE_0,...))", the
    // field behind prefix ("MAIN.", "MS."); empty for no limit.
    QString sql(const QString &prefix = QString()) const;
    // Binds the codes to the placeholders the query holds (its text may hold
    // this condition or not).
    void bind(fb::Query &query) const;

    bool operator==(const TScopeCondition &) const = default;

private:
    QString paramName(int i) const;

    Kind m_kind = Kind::None;
    QString m_field;
    QStringList m_codes;
};

// Both limits of one computation.
struct TTableScope {
    TScopeCondition facility;
    TScopeCondition department;

    // The non-empty conditions joined by " AND "; empty when neither limits.
    QString sql(const QString &prefix = QString()) const;
    bool isEmpty() const { return facility.isEmpty() && department.isEmpty(); }
    void bind(fb::Query &query) const;
};

// The limit of field "SCODE" or "BCODE" for the settings: a single code
// (a blank one is no limit), or the members of a facility group, a
// department group, or (medical-corporation data, balance type 1, category
// 1, 2, 4 or 8) the facilities of a business category. A group without
// members is no limit. Look-ups run on `lookup`, whose text is replaced;
// any other field name gives no limit.
TScopeCondition MakeScopeCondition(const QString &fieldName,
                                   const TCalcSisanhyoSettingRec &setting,
                                   const TACCINF &accInf, fb::Query &lookup);
