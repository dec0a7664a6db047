/*
 * Holds a non-owning global store pointer; the setter returns the one it replaced.
 */
#include "database/MyNumberStore.h"

namespace {
IMyNumberStore *g_store = nullptr;
}

IMyNumberStore *myNumberStore()
{
    return g_store;
}

IMyNumberStore *setMyNumberStore(IMyNumberStore *AStore)
{
    IMyNumberStore *previous = g_store;
    g_store = AStore;
    return previous;
}
