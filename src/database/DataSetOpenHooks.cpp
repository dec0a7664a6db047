/*
 * Keeps one process-wide set of callbacks, replaced only as a whole; both callers test their slot
 * first because calling an empty std::function throws.
 */
#include "database/DataSetOpenHooks.h"

#include <utility>

namespace {
TDataSetOpenHooks g_hooks;
}

const TDataSetOpenHooks &DataSetOpenHooks()
{
    return g_hooks;
}

TDataSetOpenHooks SetDataSetOpenHooks(TDataSetOpenHooks hooks)
{
    return std::exchange(g_hooks, std::move(hooks));
}

void CallSetKGroupCodeTable(bool medical)
{
    if (g_hooks.setKGroupCodeTable)
        g_hooks.setKGroupCodeTable(medical);
}

void CallInitZeiRituList()
{
    if (g_hooks.initZeiRituList)
        g_hooks.initZeiRituList();
}
