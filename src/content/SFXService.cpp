#include "content/SFXService.h"

SFXService::SFXService (WebManager& web) : webManager (web)
{
}

SFXService::~SFXService()
{
    stopping = true;

    for (auto* pool : { &listingPool, &previewPool, &masterFilePool })
        pool->removeAllJobs (true, 10000);
}
