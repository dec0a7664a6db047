#pragma once
// Whether a TCP port of a host takes a connection, tested without any event
// loop: the name lookup and the connection run on a thread of their own and
// the caller waits at most the given time for the answer (a lookup that hangs
// is left to end by itself).
#include <QString>

bool TcpPortReachable(const QString &AHost, quint16 APort, int ATimeoutMs);
