// A build without cairo (and the Windows build): no pictures, and the
// options that ask for them say so.
#include "tavpick/pictures.h"

namespace tavpick {

namespace {

constexpr const char* NO_PICTURES =
    "this build has no pictures: --plot and --traveltimes need cairo, which it was built without";

}  // namespace

bool picturesBuilt() { return false; }

bool drawGatherPicks(const Gather&, const std::vector<TracePick>&, const std::string&, const PictureSettings&,
                     const std::string&, std::string& error) {
    error = NO_PICTURES;
    return false;
}

bool drawTravelTimes(const Survey&, const PictureSettings&, const std::string&, std::string& error) {
    error = NO_PICTURES;
    return false;
}

Colour shotColour(std::size_t) { return {}; }

std::optional<PicturePoint> gatherPickPoint(const Gather&, const std::vector<TracePick>&, const PictureSettings&,
                                            std::size_t) {
    return std::nullopt;
}

std::optional<PicturePoint> travelTimePoint(const Survey&, const PictureSettings&, double, double) {
    return std::nullopt;
}

}  // namespace tavpick
