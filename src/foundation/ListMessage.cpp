#include "foundation/ListMessage.h"

#include "foundation/MessageSink.h"

namespace {
TListMessageProc &listMessageProc()
{
    static TListMessageProc proc;
    return proc;
}
} // namespace

TListMessageProc SetListMessageProc(TListMessageProc AProc)
{
    TListMessageProc old = std::move(listMessageProc());
    listMessageProc() = std::move(AProc);
    return old;
}

void ShowListMessage(const TListMessage &AMessage)
{
    if (listMessageProc()) {
        listMessageProc()(AMessage);
        return;
    }
    ShowMessageBox(AMessage.Caption + QStringLiteral("\r") + AMessage.Lines.join(QStringLiteral("\r")), MsgType::Warning,
                   MsgButtons::Ok, AMessage.Title);
}

namespace {
TListAskProc &listAskProc()
{
    static TListAskProc proc;
    return proc;
}
} // namespace

TListAskProc SetListAskProc(TListAskProc AProc)
{
    TListAskProc old = std::move(listAskProc());
    listAskProc() = std::move(AProc);
    return old;
}

bool AskListMessage(const TListMessage &AMessage)
{
    if (listAskProc())
        return listAskProc()(AMessage);
    QString text = AMessage.Caption + QStringLiteral("\r") + AMessage.Lines.join(QStringLiteral("\r"));
    if (!AMessage.Agree.isEmpty())
        text += QStringLiteral("\r\r") + AMessage.Agree;
    return ShowMessageBox(text, MsgType::Warning, MsgButtons::OkCancel, AMessage.Title) == mrOk;
}
