#pragma once
// The list box of a refused data set (a red caption over a list of lines),
// shown through an installed shower: the screens install the real box, tests
// record; with none the text goes to the message sink.
#include <QString>
#include <QStringList>

#include <functional>

struct TListMessage {
    QString Title;
    QString Caption; // shown in red
    QStringList Lines;
    // The agreement box of a box that asks (OK only while it is ticked).
    QString Agree;
};
using TListMessageProc = std::function<void(const TListMessage &)>;
// The installed shower (the message sink when none); answers the previous one.
TListMessageProc SetListMessageProc(TListMessageProc AProc);
void ShowListMessage(const TListMessage &AMessage);
// The same box with OK and Cancel (and the agreement box): true for OK. The
// installed asker, else the message sink's OK / Cancel confirmation.
using TListAskProc = std::function<bool(const TListMessage &)>;
TListAskProc SetListAskProc(TListAskProc AProc);
bool AskListMessage(const TListMessage &AMessage);
