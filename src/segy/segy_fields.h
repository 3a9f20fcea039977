#pragma once
// The one table of SEG-Y fields: the binary header (revision 1 and the
// fields revision 2 adds), the standard trace header and trace header
// extension 1, each field by name with its bytes, width, signedness and
// kind; and the one load and store of a field's value, in either byte order
// (SEG-Y big-endian, Seismic Unix little-endian). Code names fields, never
// their bytes.
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace segy {

constexpr std::size_t TEXT_HEADER_BYTES = 3200;
constexpr std::size_t BINARY_HEADER_BYTES = 400;
constexpr int BINARY_HEADER_FIRST_BYTE = 3201;
constexpr std::size_t FILE_HEADER_BYTES = TEXT_HEADER_BYTES + BINARY_HEADER_BYTES;
constexpr std::size_t TRACE_HEADER_BYTES = 240;

enum class FieldKind {
    INTEGER,  // two's complement, or unsigned
    SCALED,   // an integer under one of the header's scalars
    DOUBLE,   // IEEE double
    TEXT,     // characters, as given
};

struct SegyField {
    int start = 0;        // first byte, from 1 (binary header: from 3201)
    int width = 0;        // 1, 2, 4 or 8 bytes
    bool isSigned = true; // two's complement; else an unsigned value
    const char* name = "";  // what it holds, as messages say it
    FieldKind kind = FieldKind::INTEGER;
    const char* key = "";   // one word, as tavinfo's --fields takes it

    int last() const { return start + width - 1; }
    // The range of an integer field; an unsigned 8-byte field reaches only
    // the largest signed 64-bit value here.
    std::int64_t lowest() const;
    std::int64_t highest() const;
    // Where the field lies in its header: the binary header's bytes count
    // from 3201, a trace header's and an extension's from 1.
    constexpr std::size_t offset() const {
        return static_cast<std::size_t>(start - (start >= BINARY_HEADER_FIRST_BYTE ? BINARY_HEADER_FIRST_BYTE : 1));
    }
};

// A table of fields, in byte order.
struct SegyFieldTable {
    const SegyField* fields;
    int count;
    const SegyField* begin() const { return fields; }
    const SegyField* end() const { return fields + count; }
};

// Every revision 1 trace header field; a field map writes only these.
SegyFieldTable segyFields();
// The trace header field that starts at byte start, if any.
std::optional<SegyField> segyFieldAt(int start);
// Every binary header field of revision 2 (revision 1's among them).
SegyFieldTable binaryHeaderFields();
// Every field of trace header extension 1 (bytes from 1, as a trace header).
SegyFieldTable traceExtensionFields();

// The trace header fields, by name.
namespace trace_field {
using enum FieldKind;
inline constexpr SegyField SEQUENCE_IN_LINE{1, 4, true, "trace sequence number within line", INTEGER, "TRACE_SEQUENCE_LINE"};
inline constexpr SegyField SEQUENCE_IN_FILE{5, 4, true, "trace sequence number within file", INTEGER, "TRACE_SEQUENCE_FILE"};
inline constexpr SegyField FIELD_RECORD{9, 4, true, "field record number", INTEGER, "FieldRecord"};
inline constexpr SegyField TRACE_NUMBER{13, 4, true, "trace number within field record", INTEGER, "TraceNumber"};
inline constexpr SegyField ENERGY_SOURCE_POINT{17, 4, true, "energy source point number", INTEGER, "EnergySourcePoint"};
inline constexpr SegyField ENSEMBLE{21, 4, true, "ensemble number", INTEGER, "CDP"};
inline constexpr SegyField TRACE_IN_ENSEMBLE{25, 4, true, "trace number within ensemble", INTEGER, "CDP_TRACE"};
inline constexpr SegyField IDENTIFICATION{29, 2, true, "trace identification code", INTEGER, "TraceIdentificationCode"};
inline constexpr SegyField VERTICALLY_SUMMED{31, 2, true, "vertically summed traces", INTEGER, "NSummedTraces"};
inline constexpr SegyField HORIZONTALLY_STACKED{33, 2, true, "horizontally stacked traces", INTEGER, "NStackedTraces"};
inline constexpr SegyField DATA_USE{35, 2, true, "data use", INTEGER, "DataUse"};
inline constexpr SegyField OFFSET{37, 4, true, "source to receiver distance", INTEGER, "offset"};
inline constexpr SegyField GROUP_ELEVATION{41, 4, true, "receiver group elevation", SCALED, "ReceiverGroupElevation"};
inline constexpr SegyField SOURCE_ELEVATION{45, 4, true, "surface elevation at source", SCALED, "SourceSurfaceElevation"};
inline constexpr SegyField SOURCE_DEPTH{49, 4, true, "source depth below surface", SCALED, "SourceDepth"};
inline constexpr SegyField GROUP_DATUM{53, 4, true, "datum elevation at receiver group", SCALED, "ReceiverDatumElevation"};
inline constexpr SegyField SOURCE_DATUM{57, 4, true, "datum elevation at source", SCALED, "SourceDatumElevation"};
inline constexpr SegyField SOURCE_WATER_DEPTH{61, 4, true, "water depth at source", SCALED, "SourceWaterDepth"};
inline constexpr SegyField GROUP_WATER_DEPTH{65, 4, true, "water depth at group", SCALED, "GroupWaterDepth"};
inline constexpr SegyField ELEVATION_SCALAR{69, 2, true, "elevation and depth scalar", INTEGER, "ElevationScalar"};
inline constexpr SegyField COORDINATE_SCALAR{71, 2, true, "coordinate scalar", INTEGER, "SourceGroupScalar"};
inline constexpr SegyField SOURCE_X{73, 4, true, "source X", SCALED, "SourceX"};
inline constexpr SegyField SOURCE_Y{77, 4, true, "source Y", SCALED, "SourceY"};
inline constexpr SegyField GROUP_X{81, 4, true, "group X", SCALED, "GroupX"};
inline constexpr SegyField GROUP_Y{85, 4, true, "group Y", SCALED, "GroupY"};
inline constexpr SegyField COORDINATE_UNITS{89, 2, true, "coordinate units", INTEGER, "CoordinateUnits"};
inline constexpr SegyField WEATHERING_VELOCITY{91, 2, true, "weathering velocity", INTEGER, "WeatheringVelocity"};
inline constexpr SegyField SUBWEATHERING_VELOCITY{93, 2, true, "subweathering velocity", INTEGER, "SubWeatheringVelocity"};
inline constexpr SegyField SOURCE_UPHOLE_TIME{95, 2, true, "uphole time at source", SCALED, "SourceUpholeTime"};
inline constexpr SegyField GROUP_UPHOLE_TIME{97, 2, true, "uphole time at group", SCALED, "GroupUpholeTime"};
inline constexpr SegyField SOURCE_STATIC{99, 2, true, "source static correction", SCALED, "SourceStaticCorrection"};
inline constexpr SegyField GROUP_STATIC{101, 2, true, "group static correction", SCALED, "GroupStaticCorrection"};
inline constexpr SegyField TOTAL_STATIC{103, 2, true, "total static applied", SCALED, "TotalStaticApplied"};
inline constexpr SegyField LAG_TIME_A{105, 2, true, "lag time A", SCALED, "LagTimeA"};
inline constexpr SegyField LAG_TIME_B{107, 2, true, "lag time B", SCALED, "LagTimeB"};
inline constexpr SegyField DELAY{109, 2, true, "delay recording time", SCALED, "DelayRecordingTime"};
inline constexpr SegyField MUTE_START{111, 2, true, "mute time start", SCALED, "MuteTimeStart"};
inline constexpr SegyField MUTE_END{113, 2, true, "mute time end", SCALED, "MuteTimeEND"};
inline constexpr SegyField SAMPLE_COUNT{115, 2, true, "number of samples", INTEGER, "TRACE_SAMPLE_COUNT"};
inline constexpr SegyField SAMPLE_INTERVAL{117, 2, true, "sample interval", INTEGER, "TRACE_SAMPLE_INTERVAL"};
inline constexpr SegyField GAIN_TYPE{119, 2, true, "gain type", INTEGER, "GainType"};
inline constexpr SegyField GAIN_CONSTANT{121, 2, true, "instrument gain constant", INTEGER, "InstrumentGainConstant"};
inline constexpr SegyField INITIAL_GAIN{123, 2, true, "instrument early or initial gain", INTEGER, "InstrumentInitialGain"};
inline constexpr SegyField CORRELATED{125, 2, true, "correlated", INTEGER, "Correlated"};
inline constexpr SegyField SWEEP_START_FREQUENCY{127, 2, true, "sweep frequency at start", INTEGER, "SweepFrequencyStart"};
inline constexpr SegyField SWEEP_END_FREQUENCY{129, 2, true, "sweep frequency at end", INTEGER, "SweepFrequencyEnd"};
inline constexpr SegyField SWEEP_LENGTH{131, 2, true, "sweep length", INTEGER, "SweepLength"};
inline constexpr SegyField SWEEP_TYPE{133, 2, true, "sweep type", INTEGER, "SweepType"};
inline constexpr SegyField SWEEP_TAPER_START{135, 2, true, "sweep taper length at start", INTEGER, "SweepTraceTaperLengthStart"};
inline constexpr SegyField SWEEP_TAPER_END{137, 2, true, "sweep taper length at end", INTEGER, "SweepTraceTaperLengthEnd"};
inline constexpr SegyField TAPER_TYPE{139, 2, true, "taper type", INTEGER, "TaperType"};
inline constexpr SegyField ALIAS_FREQUENCY{141, 2, true, "alias filter frequency", INTEGER, "AliasFilterFrequency"};
inline constexpr SegyField ALIAS_SLOPE{143, 2, true, "alias filter slope", INTEGER, "AliasFilterSlope"};
inline constexpr SegyField NOTCH_FREQUENCY{145, 2, true, "notch filter frequency", INTEGER, "NotchFilterFrequency"};
inline constexpr SegyField NOTCH_SLOPE{147, 2, true, "notch filter slope", INTEGER, "NotchFilterSlope"};
inline constexpr SegyField LOW_CUT_FREQUENCY{149, 2, true, "low-cut frequency", INTEGER, "LowCutFrequency"};
inline constexpr SegyField HIGH_CUT_FREQUENCY{151, 2, true, "high-cut frequency", INTEGER, "HighCutFrequency"};
inline constexpr SegyField LOW_CUT_SLOPE{153, 2, true, "low-cut slope", INTEGER, "LowCutSlope"};
inline constexpr SegyField HIGH_CUT_SLOPE{155, 2, true, "high-cut slope", INTEGER, "HighCutSlope"};
inline constexpr SegyField YEAR{157, 2, true, "year data recorded", INTEGER, "YearDataRecorded"};
inline constexpr SegyField DAY_OF_YEAR{159, 2, true, "day of year", INTEGER, "DayOfYear"};
inline constexpr SegyField HOUR{161, 2, true, "hour of day", INTEGER, "HourOfDay"};
inline constexpr SegyField MINUTE{163, 2, true, "minute of hour", INTEGER, "MinuteOfHour"};
inline constexpr SegyField SECOND{165, 2, true, "second of minute", INTEGER, "SecondOfMinute"};
inline constexpr SegyField TIME_BASIS{167, 2, true, "time basis code", INTEGER, "TimeBaseCode"};
inline constexpr SegyField WEIGHTING_FACTOR{169, 2, true, "trace weighting factor", INTEGER, "TraceWeightingFactor"};
inline constexpr SegyField ROLL_SWITCH_GROUP{171, 2, true, "geophone group number of roll switch position one", INTEGER, "GeophoneGroupNumberRoll1"};
inline constexpr SegyField FIRST_TRACE_GROUP{173, 2, true, "geophone group number of first trace", INTEGER, "GeophoneGroupNumberFirstTraceOrigField"};
inline constexpr SegyField LAST_TRACE_GROUP{175, 2, true, "geophone group number of last trace", INTEGER, "GeophoneGroupNumberLastTraceOrigField"};
inline constexpr SegyField GAP_SIZE{177, 2, true, "gap size", INTEGER, "GapSize"};
inline constexpr SegyField OVER_TRAVEL{179, 2, true, "over travel", INTEGER, "OverTravel"};
inline constexpr SegyField ENSEMBLE_X{181, 4, true, "ensemble X", SCALED, "CDP_X"};
inline constexpr SegyField ENSEMBLE_Y{185, 4, true, "ensemble Y", SCALED, "CDP_Y"};
inline constexpr SegyField INLINE{189, 4, true, "inline number", INTEGER, "INLINE_3D"};
inline constexpr SegyField CROSSLINE{193, 4, true, "crossline number", INTEGER, "CROSSLINE_3D"};
inline constexpr SegyField SHOTPOINT{197, 4, true, "shotpoint number", SCALED, "ShotPoint"};
inline constexpr SegyField SHOTPOINT_SCALAR{201, 2, true, "shotpoint scalar", INTEGER, "ShotPointScalar"};
inline constexpr SegyField MEASUREMENT_UNIT{203, 2, true, "trace value measurement unit", INTEGER, "TraceValueMeasurementUnit"};
inline constexpr SegyField TRANSDUCTION_MANTISSA{205, 4, true, "transduction constant mantissa", INTEGER, "TransductionConstantMantissa"};
inline constexpr SegyField TRANSDUCTION_EXPONENT{209, 2, true, "transduction constant exponent", INTEGER, "TransductionConstantPower"};
inline constexpr SegyField TRANSDUCTION_UNITS{211, 2, true, "transduction units", INTEGER, "TransductionUnit"};
inline constexpr SegyField DEVICE{213, 2, true, "device/trace identifier", INTEGER, "TraceIdentifier"};
inline constexpr SegyField TIME_SCALAR{215, 2, true, "time scalar", INTEGER, "ScalarTraceHeader"};
inline constexpr SegyField SOURCE_TYPE{217, 2, true, "source type/orientation", INTEGER, "SourceType"};
inline constexpr SegyField ENERGY_DIRECTION_FIRST{219, 4, true, "source energy direction, first bytes", INTEGER, "SourceEnergyDirectionMantissa"};
inline constexpr SegyField ENERGY_DIRECTION_LAST{223, 2, true, "source energy direction, last bytes", INTEGER, "SourceEnergyDirectionExponent"};
inline constexpr SegyField SOURCE_MEASUREMENT_MANTISSA{225, 4, true, "source measurement mantissa", INTEGER, "SourceMeasurementMantissa"};
inline constexpr SegyField SOURCE_MEASUREMENT_EXPONENT{229, 2, true, "source measurement exponent", INTEGER, "SourceMeasurementExponent"};
inline constexpr SegyField SOURCE_MEASUREMENT_UNIT{231, 2, true, "source measurement unit", INTEGER, "SourceMeasurementUnit"};
inline constexpr SegyField UNASSIGNED_1{233, 4, true, "unassigned", INTEGER, "UnassignedInt1"};
inline constexpr SegyField UNASSIGNED_2{237, 4, true, "unassigned", INTEGER, "UnassignedInt2"};
// Revision 2 reads the count as unsigned, and names the header in its last bytes.
inline constexpr SegyField SAMPLE_COUNT_REV2{115, 2, false, "number of samples", INTEGER, "TRACE_SAMPLE_COUNT"};
inline constexpr SegyField HEADER_NAME{233, 8, false, "header name", TEXT, "HeaderName"};
}  // namespace trace_field

// The fields every exporter fills itself for the format's own structure, in
// every revision and in Seismic Unix: the sequence numbers, the sample count
// and the interval. A map of fields may not name them.
inline constexpr SegyField OWN_FIELDS[] = {trace_field::SEQUENCE_IN_LINE, trace_field::SEQUENCE_IN_FILE,
                                           trace_field::SAMPLE_COUNT, trace_field::SAMPLE_INTERVAL};
bool isOwnField(const SegyField& field);
// Revision 2 adds the standard header's name in bytes 233-240: a map may
// name no field that overlaps it there (rev 1's unassigned 233-236, 237-240).
inline constexpr SegyField REV2_OWN_FIELDS[] = {trace_field::HEADER_NAME};
bool isRev2OwnField(const SegyField& field);
// An exporter that knows the source and receiver positions writes their
// midpoint into the ensemble X and Y (bytes 181-188), except in Seismic
// Unix, which keeps its own fields there: a map may name neither then.
inline constexpr SegyField MIDPOINT_FIELDS[] = {trace_field::ENSEMBLE_X, trace_field::ENSEMBLE_Y};
bool isMidpointField(const SegyField& field);
// Bytes 181-240: Seismic Unix keeps its own fields there, so an exporter
// writing SU fills none of them.
constexpr int SU_OWN_FIRST_BYTE = 181;
inline bool isSuOwnField(const SegyField& field) { return field.start >= SU_OWN_FIRST_BYTE; }

// Binary header fields named in code, by their byte in the file.
namespace binary_field {
using enum FieldKind;
inline constexpr SegyField JOB_ID{3201, 4, true, "job identification number", INTEGER, "JobID"};
inline constexpr SegyField LINE_NUMBER{3205, 4, true, "line number", INTEGER, "LineNumber"};
inline constexpr SegyField REEL_NUMBER{3209, 4, true, "reel number", INTEGER, "ReelNumber"};
inline constexpr SegyField TRACES_PER_ENSEMBLE{3213, 2, true, "data traces per ensemble", INTEGER, "Traces"};
inline constexpr SegyField AUXILIARY_PER_ENSEMBLE{3215, 2, true, "auxiliary traces per ensemble", INTEGER, "AuxTraces"};
// Read as unsigned: an interval is never negative.
inline constexpr SegyField SAMPLE_INTERVAL{3217, 2, false, "sample interval", INTEGER, "Interval"};
inline constexpr SegyField ORIGINAL_SAMPLE_INTERVAL{3219, 2, true, "original sample interval", INTEGER,
                                                    "IntervalOriginal"};
// Revision 2 reads the sample counts as unsigned.
inline constexpr SegyField SAMPLE_COUNT{3221, 2, false, "samples per data trace", INTEGER, "Samples"};
inline constexpr SegyField ORIGINAL_SAMPLE_COUNT{3223, 2, false, "original samples per data trace", INTEGER,
                                                 "SamplesOriginal"};
inline constexpr SegyField FORMAT_CODE{3225, 2, true, "data sample format code", INTEGER, "Format"};
inline constexpr SegyField ENSEMBLE_FOLD{3227, 2, true, "ensemble fold", INTEGER, "EnsembleFold"};
inline constexpr SegyField SORTING_CODE{3229, 2, true, "trace sorting code", INTEGER, "SortingCode"};
inline constexpr SegyField VERTICAL_SUM{3231, 2, true, "vertical sum code", INTEGER, "VerticalSum"};
inline constexpr SegyField SWEEP_START_FREQUENCY{3233, 2, true, "sweep frequency at start", INTEGER, "SweepFrequencyStart"};
inline constexpr SegyField SWEEP_END_FREQUENCY{3235, 2, true, "sweep frequency at end", INTEGER, "SweepFrequencyEnd"};
inline constexpr SegyField SWEEP_LENGTH{3237, 2, true, "sweep length", INTEGER, "SweepLength"};
inline constexpr SegyField SWEEP_TYPE{3239, 2, true, "sweep type code", INTEGER, "Sweep"};
inline constexpr SegyField SWEEP_CHANNEL{3241, 2, true, "trace number of sweep channel", INTEGER, "SweepChannel"};
inline constexpr SegyField SWEEP_TAPER_START{3243, 2, true, "sweep taper length at start", INTEGER, "SweepTaperStart"};
inline constexpr SegyField SWEEP_TAPER_END{3245, 2, true, "sweep taper length at end", INTEGER, "SweepTaperEnd"};
inline constexpr SegyField TAPER_TYPE{3247, 2, true, "taper type", INTEGER, "Taper"};
inline constexpr SegyField CORRELATED{3249, 2, true, "correlated data traces", INTEGER, "CorrelatedTraces"};
inline constexpr SegyField GAIN_RECOVERED{3251, 2, true, "binary gain recovered", INTEGER, "BinaryGainRecovery"};
inline constexpr SegyField AMPLITUDE_RECOVERY{3253, 2, true, "amplitude recovery method", INTEGER, "AmplitudeRecovery"};
inline constexpr SegyField MEASUREMENT_SYSTEM{3255, 2, true, "measurement system", INTEGER, "MeasurementSystem"};
inline constexpr SegyField IMPULSE_POLARITY{3257, 2, true, "impulse signal polarity", INTEGER, "ImpulseSignalPolarity"};
inline constexpr SegyField VIBRATORY_POLARITY{3259, 2, true, "vibratory polarity code", INTEGER, "VibratoryPolarity"};
inline constexpr SegyField EXTENDED_TRACES_PER_ENSEMBLE{3261, 4, true, "extended data traces per ensemble", INTEGER,
                                                        "ExtendedTraces"};
inline constexpr SegyField EXTENDED_AUXILIARY_PER_ENSEMBLE{3265, 4, true, "extended auxiliary traces per ensemble",
                                                           INTEGER, "ExtendedAuxTraces"};
inline constexpr SegyField EXTENDED_SAMPLE_COUNT{3269, 4, true, "extended samples per data trace", INTEGER,
                                                 "ExtendedSamples"};
inline constexpr SegyField EXTENDED_SAMPLE_INTERVAL{3273, 8, true, "extended sample interval", DOUBLE,
                                                    "ExtendedInterval"};
inline constexpr SegyField EXTENDED_ORIGINAL_SAMPLE_INTERVAL{3281, 8, true, "extended original sample interval",
                                                             DOUBLE, "ExtendedIntervalOriginal"};
inline constexpr SegyField EXTENDED_ORIGINAL_SAMPLE_COUNT{3289, 4, true, "extended original samples per data trace",
                                                          INTEGER, "ExtendedSamplesOriginal"};
inline constexpr SegyField EXTENDED_ENSEMBLE_FOLD{3293, 4, true, "extended ensemble fold", INTEGER,
                                                  "ExtendedEnsembleFold"};
inline constexpr SegyField BYTE_ORDER_CONSTANT{3297, 4, true, "byte order constant", INTEGER, "ByteOrder"};
// Revision 1 reads the revision as one 16-bit word: 0x0100.
inline constexpr SegyField REVISION{3501, 2, false, "SEG Y format revision number", INTEGER, "SEGYRevision"};
inline constexpr SegyField MAJOR_REVISION{3501, 1, false, "major revision number", INTEGER, "SEGYRevisionMajor"};
inline constexpr SegyField MINOR_REVISION{3502, 1, false, "minor revision number", INTEGER, "SEGYRevisionMinor"};
inline constexpr SegyField FIXED_LENGTH{3503, 2, true, "fixed length trace flag", INTEGER, "TraceFlag"};
inline constexpr SegyField EXTENDED_HEADERS{3505, 2, true, "number of extended textual file headers", INTEGER,
                                            "ExtendedHeaders"};
inline constexpr SegyField TRACE_EXTENSIONS{3507, 4, true, "maximum additional trace headers", INTEGER,
                                            "MaxAdditionalTraceHeaders"};
inline constexpr SegyField TIME_BASIS{3511, 2, true, "time basis code", INTEGER, "TimeBasis"};
inline constexpr SegyField TRACE_COUNT{3513, 8, false, "number of traces in the file", INTEGER, "TraceCount"};
inline constexpr SegyField FIRST_TRACE_OFFSET{3521, 8, false, "byte offset of the first trace", INTEGER,
                                              "FirstTraceOffset"};
inline constexpr SegyField TRAILER_RECORDS{3529, 4, true, "number of data trailer records", INTEGER, "TrailerRecords"};
}  // namespace binary_field

constexpr std::int64_t BYTE_ORDER_VALUE = 0x01020304;

// The fields of trace header extension 1, by name. Its doubles hold values
// in the survey's units: no scalar applies.
namespace extension_field {
using enum FieldKind;
inline constexpr SegyField SEQUENCE_IN_LINE{1, 8, false, "trace sequence number within line", INTEGER,
                                            "ExtSequenceLine"};
inline constexpr SegyField SEQUENCE_IN_FILE{9, 8, false, "trace sequence number within file", INTEGER,
                                            "ExtSequenceFile"};
inline constexpr SegyField FIELD_RECORD{17, 8, true, "original field record number", INTEGER, "ExtFieldRecord"};
inline constexpr SegyField ENSEMBLE{25, 8, true, "ensemble number", INTEGER, "ExtEnsemble"};
inline constexpr SegyField GROUP_ELEVATION{33, 8, true, "receiver group elevation", DOUBLE, "ExtGroupElevation"};
inline constexpr SegyField GROUP_DEPTH{41, 8, true, "receiver group depth below surface", DOUBLE, "ExtGroupDepth"};
inline constexpr SegyField SOURCE_ELEVATION{49, 8, true, "surface elevation at source", DOUBLE, "ExtSourceElevation"};
inline constexpr SegyField SOURCE_DEPTH{57, 8, true, "source depth below surface", DOUBLE, "ExtSourceDepth"};
inline constexpr SegyField GROUP_DATUM{65, 8, true, "datum elevation at receiver group", DOUBLE, "ExtGroupDatum"};
inline constexpr SegyField SOURCE_DATUM{73, 8, true, "datum elevation at source", DOUBLE, "ExtSourceDatum"};
inline constexpr SegyField SOURCE_WATER_COLUMN{81, 8, true, "water column height at source", DOUBLE,
                                               "ExtSourceWaterColumn"};
inline constexpr SegyField GROUP_WATER_COLUMN{89, 8, true, "water column height at receiver group", DOUBLE,
                                              "ExtGroupWaterColumn"};
inline constexpr SegyField SOURCE_X{97, 8, true, "source X", DOUBLE, "ExtSourceX"};
inline constexpr SegyField SOURCE_Y{105, 8, true, "source Y", DOUBLE, "ExtSourceY"};
inline constexpr SegyField GROUP_X{113, 8, true, "group X", DOUBLE, "ExtGroupX"};
inline constexpr SegyField GROUP_Y{121, 8, true, "group Y", DOUBLE, "ExtGroupY"};
inline constexpr SegyField OFFSET{129, 8, true, "source to receiver distance", DOUBLE, "ExtOffset"};
inline constexpr SegyField SAMPLE_COUNT{137, 4, false, "number of samples", INTEGER, "ExtSampleCount"};
inline constexpr SegyField NANOSECONDS{141, 4, true, "nanoseconds of the second", INTEGER, "ExtNanoseconds"};
inline constexpr SegyField SAMPLE_INTERVAL{145, 8, true, "sample interval in microseconds", DOUBLE,
                                           "ExtSampleInterval"};
inline constexpr SegyField DEVICE{153, 4, true, "cable number or recording device", INTEGER, "ExtDevice"};
// Unsigned: this extension among them.
inline constexpr SegyField EXTENSION_COUNT{157, 2, false, "trace header extensions", INTEGER, "ExtHeaderCount"};
inline constexpr SegyField LAST_TRACE{159, 2, true, "last trace flag", INTEGER, "ExtLastTrace"};
inline constexpr SegyField ENSEMBLE_X{161, 8, true, "ensemble X", DOUBLE, "ExtEnsembleX"};
inline constexpr SegyField ENSEMBLE_Y{169, 8, true, "ensemble Y", DOUBLE, "ExtEnsembleY"};
inline constexpr SegyField HEADER_NAME{233, 8, false, "header name", TEXT, "ExtHeaderName"};
}  // namespace extension_field

// The order of a field's bytes: SEG-Y's is big-endian (revision 2 allows
// little-endian files, which it marks), Seismic Unix's little-endian.
enum class ByteOrder { BIG, LITTLE };

// Stores value into the field's bytes of its header (header points at the
// header's first byte). The value fits the field (the map reader and the
// callers see to it); its low bytes are kept.
inline void store(unsigned char* header, const SegyField& field, std::int64_t value,
                  ByteOrder order = ByteOrder::BIG) {
    const auto bits = static_cast<std::uint64_t>(value);
    unsigned char* at = header + field.offset();
    const int width = field.width;
    for (int i = 0; i < width; ++i) {
        const int shift = order == ByteOrder::BIG ? 8 * (width - 1 - i) : 8 * i;
        at[i] = static_cast<unsigned char>(bits >> shift);
    }
}

// A double for an integer field is a mistake: storeDouble stores doubles.
template <typename Real>
    requires std::floating_point<Real>
void store(unsigned char* header, const SegyField& field, Real value, ByteOrder order = ByteOrder::BIG) = delete;

// An 8-byte field that holds an IEEE double.
inline void storeDouble(unsigned char* header, const SegyField& field, double value,
                        ByteOrder order = ByteOrder::BIG) {
    store(header, field, static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(value)), order);
}

// A text field: the characters as given, cut or padded with blanks to its width.
void storeText(unsigned char* header, const SegyField& field, const char* text);

// The field's bits, its first byte the highest for BIG.
inline std::uint64_t loadBits(const unsigned char* header, const SegyField& field, ByteOrder order) {
    const unsigned char* at = header + field.offset();
    const int width = field.width;
    std::uint64_t bits = 0;
    for (int i = 0; i < width; ++i) bits = (bits << 8) | at[order == ByteOrder::BIG ? i : width - 1 - i];
    return bits;
}

// The field's value, signed or unsigned as the field is (an unsigned 8-byte
// field beyond the largest signed value reads as its two's complement).
inline std::int64_t load(const unsigned char* header, const SegyField& field, ByteOrder order) {
    const std::uint64_t bits = loadBits(header, field, order);
    if (!field.isSigned || field.width >= 8) return static_cast<std::int64_t>(bits);
    const std::uint64_t sign = std::uint64_t{1} << (8 * field.width - 1);
    return (bits & sign) != 0 ? static_cast<std::int64_t>(bits) - static_cast<std::int64_t>(sign << 1)
                              : static_cast<std::int64_t>(bits);
}

inline double loadDouble(const unsigned char* header, const SegyField& field, ByteOrder order) {
    return std::bit_cast<double>(loadBits(header, field, order));
}

// The names of revision 2's headers, in ASCII.
inline constexpr char STANDARD_HEADER_NAME[] = "SEG00000";
inline constexpr char EXTENSION_1_NAME[] = "SEG00001";

}  // namespace segy
