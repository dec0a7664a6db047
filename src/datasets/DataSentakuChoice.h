#pragma once
// The choice of the selection window (F12, Enter, a double click) and the
// checks of its close: which folder is handed back (SystemDef.IBPATHDAT /
// IBPATHDAT_Kyoyu, or SystemDef.OneTimeDataPath for the destination choices
// of types 2 and 4) and which refusal is shown instead.
#include "datasets/DataSentakuSession.h"

class TDataSentakuChoice {
public:
    TDataSentakuChoice(TDataSentakuSession &ASession, const TDataSentakuOptions &AOptions)
        : S(ASession), m_options(AOptions)
    {
    }
    // The focused row chosen: true when the window is to close with OK.
    bool Choose();
    // The window closes with AResult (3 when the program is to end); false
    // keeps it open. AEscClose: the close came from Escape (cleared when
    // the close is refused).
    bool CloseQuery(int &AResult, bool &AEscClose);

private:
    TDataSentakuSession &S;
    const TDataSentakuOptions &m_options;
};
