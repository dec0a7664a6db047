#pragma once
// The computer name written into logs and job histories. Under server-based
// computing every user shares one computer, so the logged-on system user
// stands in for it there.
#include <QString>

// vqatSBC: SystemDef.SYSUSER, or "ANONYMOUS" when that is empty. Otherwise
// the platform's computer name, or "PCNAME-ERROR" when it cannot be had.
QString GetPcName();
