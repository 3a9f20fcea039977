#include "tavpick/picker.h"

namespace tavpick {

std::vector<TracePick> pickGather(const Gather& gather, const PickerSettings&) {
    std::vector<TracePick> picks(gather.traces.size());
    for (std::size_t t = 0; t < gather.traces.size(); ++t)
        if (gather.traces[t].dead != NoPick::NONE) picks[t].reason = gather.traces[t].dead;
    return picks;
}

void reviewPicks(Survey&, const PickerSettings&) {}

}  // namespace tavpick
