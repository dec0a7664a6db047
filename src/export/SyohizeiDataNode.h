#pragma once
// The "DATA" element of the consumption-tax link file: the general-method
// and simplified-method breakdowns by group and rate, the taxable sales of
// the tax-exempt period, and the purchase details of a refund declaration.
//
// Element names are composed from the Japanese group and item labels of the
// return by the naming routines below; the writer asks them for every group
// element and every leaf.
#include "export/SyohizeiUtiwake.h"
#include "export/XmlSaveDoc.h"

#include <QString>

class TTaxRunContext;

// Method numbers of the naming routines.
inline constexpr int SyohizeiMethodGensoku = 0; // general method
inline constexpr int SyohizeiMethodKani = 1;    // simplified method
inline constexpr int SyohizeiMethodKanpu = -1;  // refund declaration (any other number too)

// Group labels.
inline const QString SyohizeiGroupUriage = QStringLiteral("売上");
inline const QString SyohizeiGroupUriageHenkan = QStringLiteral("売上返還");
inline const QString SyohizeiGroupSiire = QStringLiteral("仕入");
inline const QString SyohizeiGroupKasidaore = QStringLiteral("貸倒");
inline const QString SyohizeiGroupChousei = QStringLiteral("調整");
inline const QString SyohizeiGroupMenzeiKikan = QStringLiteral("免税期間分の課税売上高");
inline const QString SyohizeiGroupKanpuHojin = QStringLiteral("還付申告＿法人");
inline const QString SyohizeiGroupKanpuKojin = QStringLiteral("還付申告＿個人");

// Kind labels of the three amounts of a triple.
inline const QString SyohizeiKindZeinuki = QStringLiteral("税抜");
inline const QString SyohizeiKindZeigaku = QStringLiteral("税額");
inline const QString SyohizeiKindZeikomi = QStringLiteral("税込");

// The rate text of a rate block: 0 "3", 1 "5", 2 "8", 3 "8K", 4 "10"; empty
// for any other block.
QString GetZeirituNodeText(int ARateIdx);

// "税抜" "ZEINUKI", "税額" "ZEIGAKU", "税込" "ZEIKOMI"; empty for any other text.
QString GetZeiKindCode(const QString &AKind);

// The name of a group element: the method's group code followed by the
// suffix digit of the rate text (10 % 4, reduced 8 % 3, 8 % 0, 5 % 1, 3 % 2)
// for the groups by rate; "D02300" / "D02400" for the tax-exempt period;
// "KANPUH" / "KANPUK" for the refund groups under any method other than 0
// and 1. Empty for an unknown combination and for an unknown rate text of a
// group by rate.
QString GetGroupNodeCode(int AMethod, const QString &AGroup, const QString &ARate);

// The name of a breakdown leaf, looked up by method, group label and item
// label: base, kind code of AKind (for items that carry one), rate text and
// suffix. Items without kind code whose base already ends in "ZEINUKI" give
// a name only for AKind "税抜". Empty for an unknown method, group or item.
QString GetItemNodeName(int AMethod, const QString &AGroup, const QString &AItem, const QString &ARate,
                        const QString &AKind);

// Writes "DATA" as the last child of AParent (the document element when
// nullptr) from the two breakdown tables, TaxPar.MenzeiUriagegaku and, by the
// data type of the company information (1 and 3 corporate, 2 individual),
// the refund details of the context. Returns the "DATA" element. An error of
// the XML writer passes on, leaving "DATA" partly written.
TXmlNode WriteSyohizeiDataNode(TXmlSaveDoc &AXmlSaveDoc, TXmlNode AParent, const TTaxRunContext &ACtx,
                               const TSyohizeiUtiwakeGensoku &AGensoku, const TSyohizeiUtiwakeKani &AKani);
