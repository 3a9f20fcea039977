/*
 * Answers where the trace header's fields lie, from one constant table in byte order. The rows
 * cover bytes 1 to 240 without gap or overlap, so each row starts where the one before it ends.
 * Lookups go by a field's first byte, and a separate test marks the fields that the exporter fills
 * itself. Nothing here changes at run time, so the functions may be called in any order.
 */
#include "tav2segy/segy_fields.h"

#include <iterator>

namespace tav2segy {

namespace {

// Bytes 219-224 and 225-230 are split as segyio splits them: a 4-byte
// mantissa and a 2-byte exponent.
constexpr SegyField FIELDS[] = {
    {1, 4, "trace sequence number within line"},
    {5, 4, "trace sequence number within file"},
    {9, 4, "field record number"},
    {13, 4, "trace number within field record"},
    {17, 4, "energy source point number"},
    {21, 4, "ensemble number"},
    {25, 4, "trace number within ensemble"},
    {29, 2, "trace identification code"},
    {31, 2, "vertically summed traces"},
    {33, 2, "horizontally stacked traces"},
    {35, 2, "data use"},
    {37, 4, "source to receiver distance"},
    {41, 4, "receiver group elevation"},
    {45, 4, "surface elevation at source"},
    {49, 4, "source depth below surface"},
    {53, 4, "datum elevation at receiver group"},
    {57, 4, "datum elevation at source"},
    {61, 4, "water depth at source"},
    {65, 4, "water depth at group"},
    {69, 2, "elevation and depth scalar"},
    {71, 2, "coordinate scalar"},
    {73, 4, "source X"},
    {77, 4, "source Y"},
    {81, 4, "group X"},
    {85, 4, "group Y"},
    {89, 2, "coordinate units"},
    {91, 2, "weathering velocity"},
    {93, 2, "subweathering velocity"},
    {95, 2, "uphole time at source"},
    {97, 2, "uphole time at group"},
    {99, 2, "source static correction"},
    {101, 2, "group static correction"},
    {103, 2, "total static applied"},
    {105, 2, "lag time A"},
    {107, 2, "lag time B"},
    {109, 2, "delay recording time"},
    {111, 2, "mute time start"},
    {113, 2, "mute time end"},
    {115, 2, "number of samples"},
    {117, 2, "sample interval"},
    {119, 2, "gain type"},
    {121, 2, "instrument gain constant"},
    {123, 2, "instrument early or initial gain"},
    {125, 2, "correlated"},
    {127, 2, "sweep frequency at start"},
    {129, 2, "sweep frequency at end"},
    {131, 2, "sweep length"},
    {133, 2, "sweep type"},
    {135, 2, "sweep taper length at start"},
    {137, 2, "sweep taper length at end"},
    {139, 2, "taper type"},
    {141, 2, "alias filter frequency"},
    {143, 2, "alias filter slope"},
    {145, 2, "notch filter frequency"},
    {147, 2, "notch filter slope"},
    {149, 2, "low-cut frequency"},
    {151, 2, "high-cut frequency"},
    {153, 2, "low-cut slope"},
    {155, 2, "high-cut slope"},
    {157, 2, "year data recorded"},
    {159, 2, "day of year"},
    {161, 2, "hour of day"},
    {163, 2, "minute of hour"},
    {165, 2, "second of minute"},
    {167, 2, "time basis code"},
    {169, 2, "trace weighting factor"},
    {171, 2, "geophone group number of roll switch position one"},
    {173, 2, "geophone group number of first trace"},
    {175, 2, "geophone group number of last trace"},
    {177, 2, "gap size"},
    {179, 2, "over travel"},
    {181, 4, "ensemble X"},
    {185, 4, "ensemble Y"},
    {189, 4, "inline number"},
    {193, 4, "crossline number"},
    {197, 4, "shotpoint number"},
    {201, 2, "shotpoint scalar"},
    {203, 2, "trace value measurement unit"},
    {205, 4, "transduction constant mantissa"},
    {209, 2, "transduction constant exponent"},
    {211, 2, "transduction units"},
    {213, 2, "device/trace identifier"},
    {215, 2, "time scalar"},
    {217, 2, "source type/orientation"},
    {219, 4, "source energy direction, first bytes"},
    {223, 2, "source energy direction, last bytes"},
    {225, 4, "source measurement mantissa"},
    {229, 2, "source measurement exponent"},
    {231, 2, "source measurement unit"},
    {233, 4, "unassigned"},
    {237, 4, "unassigned"},
};

}  // namespace

// Matches the first byte exactly and returns a copy of the row. Byte 73 gives a 4-byte field,
// while 75, which lies inside it, gives nothing. So do 0, negative numbers and binary header
// positions such as 3213, because the table stops at byte 240.
std::optional<SegyField> segyFieldAt(int start) {
    for (const SegyField& field : FIELDS) {
        if (field.start == start) return field;
    }
    return std::nullopt;
}

// The pointer refers to the constant table itself, so it stays valid for the whole run and the
// caller must not free it. The count comes from the array, so a new row is included without a
// change here.
SegyFieldTable segyFields() { return {FIELDS, static_cast<int>(std::size(FIELDS))}; }

// These starts must agree with SEQUENCE_IN_LINE, SEQUENCE_IN_FILE, SAMPLE_COUNT and
// SAMPLE_INTERVAL in trace_field, which repeat the same numbers. Only a first byte counts: 115 is
// true, but 116, the second byte of the same field, is false.
bool isOwnField(int start) { return start == 1 || start == 5 || start == 115 || start == 117; }

}  // namespace tav2segy
