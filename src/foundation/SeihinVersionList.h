#pragma once
// The product versions a data set can carry, each with its product text: the
// versions of this program's own line from 17 up to its major version, and
// the accounting products installed on the computer as the registry records
// them. Used to turn a data version into the product text of the data-set
// lists and to fill the version choice of the data-set search (whose first
// entry may stand for "no choice").
#include "foundation/AccEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TDataVersionRec {
    int Major = 0;
    int Minor = 0;
    int Rev = 0;
    QString Memo; // the product text

    bool operator==(const TDataVersionRec &) const = default;
};

class TSeihinVersionList {
public:
    // The registry key word of the product kind (SeihinKbn) of the running
    // program, from the application information.
    TSeihinVersionList();

    // Text of an optional first item that stands for no version; empty for none.
    QString TopItem() const { return FTopItem; }
    void setTopItem(const QString &text) { FTopItem = text; }
    // Key word searched for in the registry.
    QString ProductName() const { return FProductName; }
    void setProductName(const QString &name) { FProductName = name; }

    void Clear();
    // Builds the list: the top item (when set), the generated versions 17 ..
    // SystemDef.AppVerMajor with the text "%d版" of major + 8, then the
    // installed products under AppInfo.ComRegKey whose key name contains the
    // key word (any case) and whose "Version" has three parts with a major of
    // 17 or more, unless that major.minor is listed already. vqstDesc sorts
    // everything after the top item by major and minor, newest first, keeping
    // the order of equal versions; vqstAsc keeps the order of building.
    void Execute(TVqSortType ASortType);

    int ItemCount() const { return FItemCount; }
    // All item texts, one line each.
    QString ItemStrings() const;
    const QList<TDataVersionRec> &Items() const { return FSeihinListRec; }

    // Text of an item; empty outside 0 .. ItemCount - 1.
    QString ItemGetter(int AIndex) const;
    // "major.minor" of an item; empty for 0.0 (the top item).
    QString ItemGetterVersion(int AIndex) const;
    // The item's product text.
    QString ItemGetterSeihin(int AIndex) const;
    QString Item(int AIndex) const { return ItemGetter(AIndex); }
    QString ItemVersion(int AIndex) const { return ItemGetterVersion(AIndex); }
    QString ItemSeihin(int AIndex) const { return ItemGetterSeihin(AIndex); }

    // Index of the first item whose product text equals ASeihin exactly; -1.
    int GetListIndex(const QString &ASeihin) const;

private:
    bool validIndex(int AIndex) const { return AIndex >= 0 && AIndex < FItemCount; }
    bool hasVersion(int AMajor, int AMinor) const;

    QString FProductName;
    QString FTopItem;
    QList<TDataVersionRec> FSeihinListRec;
    QStringList FItemString;
    int FItemCount = 0;
};
