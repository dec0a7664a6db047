/*
 * Answers the questions that come before a data set is overwritten, copied or deleted, and builds
 * the texts that go with the answers. The checks that return text or lines use an empty result for
 * "no objection". The folder guards share NormalizeDataPath, which turns a path into a comparison
 * key, and the stricter guards build on the looser ones: same or inside, inside, direct child.
 * They work on the text of the paths and do not look at the disk. The history functions parse
 * stored lines, move a folder to the front and write the lines back.
 */
#include "datasets/DataSetMaintenanceRules.h"

#include "foundation/DateTexts.h"
#include "foundation/EraCalendar.h"
#include "foundation/NumberText.h"
#include "foundation/TextUtils.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

bool IsForbiddenGassanCombination(std::uint8_t ASource, std::uint8_t ADest)
{
    const bool destMerged = ADest == GassanMerged || ADest == GassanMergedBranches;
    // Equal merged kinds pass both tests, so GassanMerged onto GassanMerged is allowed.
    if ((ASource == GassanNormal || ASource == GassanBranch) && destMerged)
        return true;
    return (ASource == GassanMerged && ADest == GassanMergedBranches) || (ASource == GassanMergedBranches && ADest == GassanMerged);
}

TListMessage GassanKbnWarning(const QString &AOperation)
{
    TListMessage m;
    m.Title = QStringLiteral("警告");
    m.Caption = QStringLiteral("%1先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。").arg(AOperation);
    // Lines ① and ② describe the first test of IsForbiddenGassanCombination, ③ and ④ the second; a
    // change to the rule has to be made in both places.
    m.Lines = {QStringLiteral("以下のパターンの復元（貼付）は禁止されています。"),
               QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"),
               QStringLiteral(" ②分散データ       を 合算データ（合算本支店データ） へ"),
               QStringLiteral(" ③合算データ       を 合算本支店データ へ"),
               QStringLiteral(" ④合算本支店データ を 合算データ へ")};
    return m;
}

namespace {

QString dateText(const QString &AText, bool AEraForm)
{
    const QDate d = QDate::fromString(AText.trimmed(), QStringLiteral("yyyy/MM/dd"));
    // Text that is no date is shown as it was stored, so the operator still sees what differs.
    if (!d.isValid())
        return AText;
    return HizukeToStr(QStringLiteral("yyyy/mm/dd"), 1, TDateTime::fromDate(d), AEraForm, GengoTable);
}

QDate asDate(const QString &AText) { return QDate::fromString(AText.trimmed(), QStringLiteral("yyyy/MM/dd")); }

void pair(QStringList &AOut, const QString &AOperation, const QString &ASource, const QString &ADest)
{
    // Both values go into one arg call, so a "%2" inside a company name is not taken for a
    // placeholder.
    AOut << QStringLiteral("　【%1元】：%2").arg(AOperation, ASource) << QStringLiteral("　【%1先】：%2").arg(AOperation, ADest);
}

} // namespace

QString DataInfoInvalidMessage(const QString &AOperation, const TDataInfomationRec &AInfo, bool ASource)
{
    // Only blankness is tested; a period text that does not parse as a date passes here and is
    // handled by the comparison.
    if (!AInfo.Shougou.trimmed().isEmpty() && !AInfo.Kishu.trimmed().isEmpty() && !AInfo.Kimatu.trimmed().isEmpty())
        return QString();
    return ASource ? QStringLiteral("%1処理元のデータ情報が不正です。").arg(AOperation)
                   : QStringLiteral("%1処理先のデータ情報が不正です。").arg(AOperation);
}

QStringList CompareDataInfoLines(const QString &AOperation, const TDataInfomationRec &ASource,
                                 const TDataInfomationRec &ADest, bool AMergedDestNote, bool AEraForm)
{
    QStringList out;
    if (ASource.Shougou != ADest.Shougou) {
        out << QStringLiteral("会社名に違いがありました。");
        pair(out, AOperation, ASource.Shougou, ADest.Shougou);
        if (AMergedDestNote)
            out << QStringLiteral("　注）") + AOperation + QStringLiteral("を続行した場合は配下の分散データは削除されます。");
    }
    // Two unreadable dates are both invalid and compare equal, so the raw texts decide then.
    // Testing the source alone is enough: if only one side is invalid, the first comparison
    // already differs.
    if (asDate(ASource.Kishu) != asDate(ADest.Kishu) || (!asDate(ASource.Kishu).isValid() && ASource.Kishu != ADest.Kishu)) {
        out << QStringLiteral("期首に違いがありました。");
        pair(out, AOperation, dateText(ASource.Kishu, AEraForm), dateText(ADest.Kishu, AEraForm));
    }
    if (asDate(ASource.Kimatu) != asDate(ADest.Kimatu) || (!asDate(ASource.Kimatu).isValid() && ASource.Kimatu != ADest.Kimatu)) {
        out << QStringLiteral("期末に違いがありました。");
        pair(out, AOperation, dateText(ASource.Kimatu, AEraForm), dateText(ADest.Kimatu, AEraForm));
    }
    // Only a loss is reported: 120 entries replacing 150 give these lines, 150 replacing 120 give
    // none.
    if (ASource.TotalSiwake < ADest.TotalSiwake) {
        out << QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。");
        pair(out, AOperation, IntToCommaStr(ASource.TotalSiwake) + QStringLiteral(" 件"),
             IntToCommaStr(ADest.TotalSiwake) + QStringLiteral(" 件"));
    }
    return out;
}

TListMessage CompareDataInfoMessage(const QString &AOperation, const QStringList &ALines)
{
    TListMessage m;
    m.Title = QStringLiteral("データ照合チェックの結果");
    m.Caption = QStringLiteral("以下の項目に違いが検出されました。");
    m.Lines = ALines;
    m.Agree = QStringLiteral("データ%1処理の続行に同意します。").arg(AOperation);
    return m;
}

std::optional<TGassanSettings> DecideGassanSettings(TVqAppType AAppType, std::uint8_t ASource, std::uint8_t ADest,
                                                   int ADestCount)
{
    if (AAppType != vqatSA)
        return TGassanSettings{GassanNormal, 0};
    const bool srcMerged = IsGassanParent(ASource);
    const bool dstMerged = IsGassanParent(ADest);
    // Between two merged kinds the destination keeps its own kind and branch count; the source's
    // kind is not carried over.
    if (srcMerged && dstMerged)
        return TGassanSettings{ADest, ADestCount};
    if (srcMerged && ADest == GassanBranch)
        return TGassanSettings{GassanBranch, 0};
    if (ASource == GassanBranch && (ADest == GassanNormal || dstMerged))
        return TGassanSettings{GassanNormal, 0};
    if (ASource == GassanNormal && ADest == GassanBranch)
        return TGassanSettings{GassanBranch, 0};
    // No value is not the same as {GassanNormal, 0}, which is a setting to write; test the
    // optional before reading it.
    return std::nullopt;
}

QString NormalizeDataPath(const QString &APath)
{
    QString p = APath.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An empty path must stay empty, since the step below would turn it into the root "/".
    if (p.isEmpty())
        return p;
    // A drive letter or a UNC start stays as it is; the rest is cleaned.
    QString prefix;
    // The double slash is set aside because cleanPath may fold it into one.
    if (p.startsWith(QStringLiteral("//"))) {
        prefix = QStringLiteral("//");
        p = p.mid(2);
    } else if (p.size() >= 2 && p[1] == QLatin1Char(':')) {
        prefix = p.left(2);
        p = p.mid(2);
    }
    // A bare drive gets its root slash, so "c:" and "C:\" both end as "C:/", and "c:\data\..\x\"
    // ends as "C:/X".
    QString clean = QDir::cleanPath(p.isEmpty() ? QStringLiteral("/") : p);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    // Upper case makes the result a key for comparing; on a case-sensitive file system it may not
    // name the real folder.
    return (prefix + clean).toUpper();
}

bool IsSameOrInsidePath(const QString &AOuter, const QString &AInner)
{
    const QString o = NormalizeDataPath(AOuter);
    const QString i = NormalizeDataPath(AInner);
    // An empty path contains nothing and lies in nothing, not even in another empty one.
    if (o.isEmpty() || i.isEmpty())
        return false;
    if (i == o)
        return true;
    // The closing slash keeps "C:/DATA2" from counting as inside "C:/DATA"; a drive root such as
    // "C:/" already has it.
    return i.startsWith(o.endsWith(QLatin1Char('/')) ? o : o + QLatin1Char('/'));
}

bool IsInsidePath(const QString &AOuter, const QString &AInner)
{
    return IsSameOrInsidePath(AOuter, AInner) && NormalizeDataPath(AOuter) != NormalizeDataPath(AInner);
}

bool IsDirectChildPath(const QString &AParent, const QString &AFolder)
{
    if (!IsInsidePath(AParent, AFolder))
        return false;
    const QString f = NormalizeDataPath(AFolder);
    const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
    // The cut part is normalized again because "C:/DATA" leaves "C:", which must become "C:/" to
    // equal its parent.
    return slash > 0 && NormalizeDataPath(f.left(slash)) == NormalizeDataPath(AParent);
}

bool IsDeletableDataFolder(const QString &AFolder, const QStringList &ARoots)
{
    if (TrimZenHan(AFolder).isEmpty())
        return false;
    // One matching root is enough, at any depth below it; a root itself does not pass, and an
    // empty list refuses everything.
    for (const QString &root : ARoots)
        if (!TrimZenHan(root).isEmpty() && IsInsidePath(root, AFolder))
            return true;
    return false;
}

bool IsDeletableBranchFolder(const QString &AParent, const QString &AFolder)
{
    if (!IsDirectChildPath(AParent, AFolder))
        return false;
    const QString f = NormalizeDataPath(AFolder);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{2,3}$"));
    // With the parent "C:/DATA", "C:/DATA/012" passes, while "C:/DATA/1" and "C:/DATA/0123" do
    // not.
    return digits.match(f.mid(f.lastIndexOf(QLatin1Char('/')) + 1)).hasMatch();
}

QString CopyDataListName(const QString &AName)
{
    // The cut comes after the suffix is added, so a 38-character name keeps only "～コ" of it.
    return TrimZenHan((AName + QStringLiteral("～コピー")).left(40));
}

QString CheckAreaFolderName(const QString &AName)
{
    const QString n = AName;
    if (n.isEmpty())
        return QStringLiteral("フォルダ名を入力して下さい。");
    if (n.size() > AreaNameMaxLength)
        return QStringLiteral("フォルダ名は%1文字以内で入力して下さい。").arg(AreaNameMaxLength);
    // The last test also covers names such as "ABC.", since Windows drops a trailing dot.
    if (n == QStringLiteral(".") || n == QStringLiteral("..") || n.endsWith(QLatin1Char('.')))
        return QStringLiteral("フォルダ名に使用できない名前です。");
    static const QString forbidden = QStringLiteral("\"*,/:;<>?\\|");
    for (const QChar c : n)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return QStringLiteral("フォルダ名に使用できない文字が含まれています。");
    return QString();
}

QStringList FolderHistoryFromSection(const QString &ASectionText)
{
    QStringList out;
    for (const QString &line : ASectionText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        // Only the first "=" separates, so "HIST1=C:\A=B" yields "C:\A=B"; the names and their
        // numbers are not looked at.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString value = line.mid(eq + 1);
        if (!value.isEmpty())
            out << value;
    }
    return out;
}

QStringList FolderHistoryPush(const QStringList &AHistory, const QString &AFolder)
{
    QStringList out;
    if (!AFolder.isEmpty())
        out << AFolder;
    // Pushing "b" onto A, B, C gives b, A, C. Texts are compared without path cleaning, so "C:\X"
    // and "C:\X\" remain two entries.
    for (const QString &f : AHistory)
        if (f.compare(AFolder, Qt::CaseInsensitive) != 0 && !out.contains(f, Qt::CaseInsensitive))
            out << f;
    return out.mid(0, FolderHistoryMax);
}

QStringList FolderHistoryLines(const QStringList &AHistory)
{
    QStringList out;
    // The folder is filled in last, so a "%1" within it stays untouched.
    for (int i = 0; i < AHistory.size() && i < FolderHistoryMax; ++i)
        out << QStringLiteral("HIST%1=%2").arg(i + 1).arg(AHistory[i]);
    return out;
}
