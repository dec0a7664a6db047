/*
 * Holds one process-wide pointer without owning it; setFormDataStore returns the old pointer, so a
 * caller can reinstall it.
 */
#include "foundation/FormDataStore.h"

namespace {

IFormDataStore *g_store = nullptr;

} // namespace

IFormDataStore *formDataStore()
{
    return g_store;
}

IFormDataStore *setFormDataStore(IFormDataStore *AStore)
{
    IFormDataStore *previous = g_store;
    g_store = AStore;
    return previous;
}
