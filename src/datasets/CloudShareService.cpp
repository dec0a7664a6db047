/*
 * Keeps the service in one process-wide pointer, null at start and without a lock.
 */
#include "datasets/CloudShareService.h"

namespace {
ICloudShareService *g_cloud = nullptr;
}

ICloudShareService *cloudShareService()
{
    return g_cloud;
}

ICloudShareService *setCloudShareService(ICloudShareService *AService)
{
    ICloudShareService *old = g_cloud;
    g_cloud = AService;
    return old;
}
