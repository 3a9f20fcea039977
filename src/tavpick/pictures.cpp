#include "tavpick/pictures.h"

namespace tavpick {

bool drawGatherPicks(const Gather&, const std::vector<TracePick>&, const std::string&, const PictureSettings&,
                     const std::string&, std::string& error) {
    error = "pictures are not built yet";
    return false;
}

bool drawTravelTimes(const Survey&, const PictureSettings&, const std::string&, std::string& error) {
    error = "pictures are not built yet";
    return false;
}

}  // namespace tavpick
