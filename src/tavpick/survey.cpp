#include "tavpick/survey.h"

#include <cmath>

namespace tavpick {

LineFrame lineFrameOf(const Survey& survey) {
    LineFrame frame;
    const Point* first = nullptr;
    const Point* last = nullptr;
    std::optional<double> y;
    bool sameY = true;
    auto see = [&](const std::optional<Point>& point) {
        if (!point) return;
        if (!y) y = point->y;
        else if (point->y != *y) sameY = false;
    };
    for (const TraceInfo& trace : survey.traces) {
        see(trace.source);
        see(trace.receiver);
        if (trace.receiver) {
            if (first == nullptr) first = &*trace.receiver;
            last = &*trace.receiver;
        }
    }
    if (sameY || first == nullptr) return frame;
    const double dx = last->x - first->x, dy = last->y - first->y;
    const double length = std::hypot(dx, dy);
    frame.alongLine = true;
    frame.origin = *first;
    if (length > 0) {
        frame.ux = dx / length;
        frame.uy = dy / length;
    }
    return frame;
}

double lineCoordinate(const LineFrame& frame, const Point& point) {
    if (!frame.alongLine) return point.x;
    return (point.x - frame.origin.x) * frame.ux + (point.y - frame.origin.y) * frame.uy;
}

}  // namespace tavpick
