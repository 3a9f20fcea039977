#pragma once
// tavpick's pictures: one shot's gather with its picks drawn on it, and every
// shot's travel times against receiver position. Linux only, as tavinfo's:
// a build without cairo has them say so.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tavpick/survey.h"

namespace tavpick {

struct PictureSettings {
    int width = 1200, height = 800;
    double agcMs = 0;   // 0: the default window; AGC is on in the gather picture
    std::string title;  // the travel-time picture's, before its counts; may be empty
};

// The gather's AGC window when the settings give none: long beside a first
// break's onset, so the noise ahead of it is not raised to the arrival's
// size, and short beside the record, so a far trace's weak first arrival
// stands as tall as a near one's.
constexpr double DEFAULT_AGC_MS = 100;

// The gather picture shows from the first sample to twice the latest pick
// (the whole record when there is no pick): the first breaks fill it.
constexpr double SHOWN_PAST_LATEST_PICK = 2;

// Whether this build draws pictures (false without cairo, and on Windows).
bool picturesBuilt();

// A picture's sides, in pixels, as tavinfo's.
constexpr int MIN_PICTURE_SIDE = 200;
constexpr int MAX_PICTURE_SIDE = 16000;
// True, with error set, when a side of the settings is outside them.
inline bool pictureSizeRefused(const PictureSettings& settings, std::string& error) {
    const auto outside = [](int side) { return side < MIN_PICTURE_SIDE || side > MAX_PICTURE_SIDE; };
    if (!outside(settings.width) && !outside(settings.height)) return false;
    error = "a picture of " + std::to_string(settings.width) + " x " + std::to_string(settings.height) +
            " pixels: each side must be from " + std::to_string(MIN_PICTURE_SIDE) + " to " +
            std::to_string(MAX_PICTURE_SIDE);
    return true;
}

// Both write PNG through a temporary file that is synced and renamed; false
// with error set when they cannot. picks holds one per trace of the gather.
bool drawGatherPicks(const Gather& gather, const std::vector<TracePick>& picks, const std::string& title,
                     const PictureSettings& settings, const std::string& pngPath, std::string& error);
bool drawTravelTimes(const Survey& survey, const PictureSettings& settings, const std::string& pngPath,
                     std::string& error);

// The colours, 8 bits a channel, so that a picture read back shows them
// exactly where a shape covers whole pixels.
struct Colour {
    unsigned char red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};
constexpr Colour TRUSTED_PICK{0x00, 0x5f, 0xd7};
constexpr Colour UNTRUSTED_PICK{0xff, 0x8c, 0x00};
// A shot's colour in the travel-time picture, from a fixed palette in turn:
// shot 0 the one whose source lies first along the line.
Colour shotColour(std::size_t shot);

// Where drawGatherPicks puts the middle of trace's pick mark, in pixels from
// the top left; nullopt when the trace has no pick (or no pictures are built).
struct PicturePoint {
    double x = 0, y = 0;
};
std::optional<PicturePoint> gatherPickPoint(const Gather& gather, const std::vector<TracePick>& picks,
                                            const PictureSettings& settings, std::size_t trace);

// Where drawTravelTimes puts a position (survey units) and a time (seconds).
std::optional<PicturePoint> travelTimePoint(const Survey& survey, const PictureSettings& settings,
                                            double position, double time);

}  // namespace tavpick
