/*
 * Starts a registered dialog by name: checks that a start is allowed, creates the object, passes
 * it its options and shows it. The shorter SyoriKidou only supplies the program's registry to the
 * other one. The option line and the show call both go through showTypeOf, so they agree on the
 * mode.
 */
#include "foundation/ProcessLauncher.h"

#include "foundation/FormClassRegistry.h"
#include "foundation/MessageSink.h"
#include "foundation/ScreenCursor.h"
#include "platform/rtl/TextLines.h"

#include <QObject>

const QString SyoriKidouNoInterfaceMessage = QStringLiteral(
    "処理を起動するためのインターフェースが実装されていません。\rライブラリのロードに失敗した可能性があります。");

namespace {

TIShowType showTypeOf(int AShowType)
{
    return AShowType == 1 ? istShowModal : istShow;
}

} // namespace

QStringList SyoriKidouOptions(const QString &AOptions, int AShowType)
{
    QStringList lines = textlines::split(AOptions);
    lines.append(QStringLiteral("FormStyle=%1").arg(showTypeOf(AShowType) == istShowModal ? 2 : 0));
    return lines;
}

int SyoriKidou(const QString &AName, int AShowType, const QString &AOptions)
{
    return SyoriKidou(SyoriClassList(), AName, AShowType, AOptions);
}

int SyoriKidou(const TSyoriClassList &ARegistry, const QString &AName, int AShowType, const QString &AOptions)
{
    if (AName.isEmpty())
        return -1;
    // The hourglass means another start (or other long work) is in progress.
    if (ScreenCursor::isBusy())
        return -1;

    // Must come after isBusy, which would otherwise see this start's own hourglass.
    TBusyCursor busy;
    QObject *form = ARegistry.CreateForm(AName);
    auto *proc = dynamic_cast<IProcShow *>(form);
    // Also reached when CreateForm answers null: the cast then gives null, and deleting a null
    // pointer does nothing.
    if (!proc) {
        ShowMessageBox(SyoriKidouNoInterfaceMessage, MsgType::Error, MsgButtons::Ok);
        delete form;
        return -1;
    }
    proc->SetOptions(SyoriKidouOptions(AOptions, AShowType));
    // The dialog belongs to the application and closes (frees) itself.
    return proc->ShowDisplay(showTypeOf(AShowType));
}
