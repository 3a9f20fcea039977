#pragma once
// The pieces the shot plot is drawn with, for other pictures drawn the same
// way (tavpick's): cairo's handles, text placed by its extents, tick steps,
// and the PNG written through a temporary file. Only where cairo is.
#include <cairo.h>

#include <string>

namespace tavinfo {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

// A tick's label: "%.6g".
std::string formatTick(double value);

// A tick step of 1, 2 or 5 times a power of ten near rawStep.
double niceStep(double rawStep);

// Draws text with its reference point placed by (alignX, alignY), each 0 to 1
// of its extents: (0.5, 1) centres it above the point.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY);
double textWidth(cairo_t* cr, const std::string& text);

// Writes the surface as a PNG at pngPath, through a temporary file beside it
// that is synced and renamed into place; false with error set.
bool writePng(cairo_surface_t* surface, const std::string& pngPath, std::string& error);

// Whether a drawing status is a failure; error then says it of pngPath.
bool drawingFailed(cairo_status_t status, const std::string& pngPath, std::string& error);

// A picture's last steps: the black frame around the plot (left, top,
// width, height, drawn on whole pixels), the check that no drawing call
// failed, and the surface written as the PNG; false with error set.
bool framedPictureWritten(cairo_surface_t* surface, cairo_t* cr, double left, double top, double width,
                          double height, const std::string& pngPath, std::string& error);

}  // namespace tavinfo
