/*
 * Sends a message with a list of lines to an installed callback or, when none is set, flattens it
 * into one text for the message sink.
 */
#include "foundation/ListMessage.h"

#include "foundation/MessageSink.h"

namespace {

// The installed shower or asker, one of each type.
template <class TProc>
TProc &installedListProc()
{
    // There is one static per callback type, so shower and asker never overwrite each other; an
    // empty function means none is installed.
    static TProc proc;
    return proc;
}

template <class TProc>
TProc swapListProc(TProc AProc)
{
    TProc old = std::move(installedListProc<TProc>());
    installedListProc<TProc>() = std::move(AProc);
    return old;
}

QString listText(const TListMessage &AMessage)
{
    return AMessage.Caption + QStringLiteral("\r") + AMessage.Lines.join(QStringLiteral("\r"));
}

} // namespace

TListMessageProc SetListMessageProc(TListMessageProc AProc)
{
    return swapListProc(std::move(AProc));
}

void ShowListMessage(const TListMessage &AMessage)
{
    if (const TListMessageProc &proc = installedListProc<TListMessageProc>()) {
        proc(AMessage);
        return;
    }
    ShowMessageBox(listText(AMessage), MsgType::Warning, MsgButtons::Ok, AMessage.Title);
}

TListAskProc SetListAskProc(TListAskProc AProc)
{
    return swapListProc(std::move(AProc));
}

bool AskListMessage(const TListMessage &AMessage)
{
    if (const TListAskProc &proc = installedListProc<TListAskProc>())
        return proc(AMessage);
    QString text = listText(AMessage);
    // The simple box has no tick box, so the agreement becomes plain text after a blank line and
    // OK alone answers true.
    if (!AMessage.Agree.isEmpty())
        text += QStringLiteral("\r\r") + AMessage.Agree;
    return ShowMessageBox(text, MsgType::Warning, MsgButtons::OkCancel, AMessage.Title) == mrOk;
}
