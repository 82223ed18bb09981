#pragma once

#include "analysis/PointCloudIndex.h"
#include "analysis/SegmentRecord.h"

#include <cstdint>
#include <memory>

namespace vardel
{
    /** What one analysis run publishes. A published set is never changed: the next run
        publishes a new one, and the old one is freed once no reader holds it.

        Corpus analysis: the three lists are the same records in the order of pointIndex
        (entry i of segmentList is point i). Cycle analysis: lookupList is ordered by
        frequency, segmentList by start; displayList and pointIndex carry over.

        One read of the published set tells a reader everything: a set that is not complete
        (none published yet, or cleared because a run found nothing) has empty lists and no
        index, so a stale "complete" can never be paired with lists it does not describe.
        A corpus set has one record per index point; readers still check a found point
        against segmentList.size() before they use it. */
    struct AnalysisResults
    {
        SegmentList lookupList;
        SegmentList segmentList;
        SegmentList displayList;
        /** Built, or null while no corpus analysis has produced one. */
        std::shared_ptr<const PointCloudIndex> pointIndex;
        /** The run that published this set completed. */
        bool complete = false;
        /** The engine's sample set the run analysed (VardelAudioBufferDSP::sampleSet). */
        std::uint32_t sampleSet = 0;
    };
}
