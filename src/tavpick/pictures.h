#pragma once
// tavpick's pictures: one shot's gather with its picks drawn on it, and every
// shot's travel times against receiver position. Linux only, as tavinfo's.
#include <string>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

struct PictureSettings {
    int width = 1200, height = 800;
    double agcMs = 0;  // 0: the default window; AGC is on in the gather picture
};

// Both write PNG through a temporary file that is synced and renamed; false
// with error set when they cannot.
bool drawGatherPicks(const Gather& gather, const std::vector<TracePick>& picks, const std::string& title,
                     const PictureSettings& settings, const std::string& pngPath, std::string& error);
bool drawTravelTimes(const Survey& survey, const PictureSettings& settings, const std::string& pngPath,
                     std::string& error);

}  // namespace tavpick
