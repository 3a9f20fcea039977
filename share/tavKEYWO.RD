*********************************************************************************
* tavKEYWO.RD - example keyword file for seg2tav
*
* One entry a line:  KEYWORD  FUNCTION  WORD  [FACTOR ...]
* fields separated by blanks (a tab does not separate). A line starting with
* '*' in column 1 is a comment. Every line, line end included, must be at most
* 99 characters. Up to 100 entries, up to 10 factors; only the first is used.
*
* FUNCTION: 0 ignore the string, 1 first value x FACTOR into WORD,
*           2 trace sort class into WORD, 3 up to three values x FACTOR into
*           WORD, WORD+1, WORD+2, 4 trace type code into WORD.
* WORD: header word 1..120 (16-bit words counted from 1).
*
* The first entry whose keyword begins the string (ignoring case) is used, so
* a keyword that begins a longer one (RECEIVER, SOURCE) comes after it.
*
* The scaled value is truncated toward zero, and decimal fractions are not
* exact in binary: 0.000007 x 1000000 gives 6.99999... and so 6. Factors are
* therefore set a hair above the round value (1000000.001, 1000.000001,
* 10.000001): the excess is far above the conversion error and far below half
* a unit for any value that fits a 16-bit word, so every value written to the
* unit converts to that unit exactly.
*
* The converter itself sets words 2, 6, 14, 58, 60, 88 and 92 on every record,
* word 8 on a dead trace or with the channel override, word 15 on a dead trace
* or while it is 0, and multiplies word 59 by the resampling factor; an entry
* that writes one of these is overridden there.
*********************************************************************************
*
*------------------------------ trace values -------------------------------------
* Sample interval, seconds -> microseconds (word 59). 62.5 us gives 62.
SAMPLE_INTERVAL 1 59 1000000.001
* Recording delay, seconds -> milliseconds (word 55); -0.999 gives -999.
DELAY 1 55 1000.000001
* Channel number into word 8 (the converter's channel override replaces it).
CHANNEL_NUMBER 1 8 1
* Trace type into word 15: SEISMIC 1, TEST / UPHOLE / RADAR 3, DEAD 9, else 1.
TRACE_TYPE 4 15 0
* Number of stacked shots: vertically summed traces, word 16.
STACK 1 16 1
* Shot sequence number as recorded, word 91 (92 is the converter's own SSN).
SHOT_SEQUENCE_NUMBER 1 91 1
*
*------------------------------ geometry -----------------------------------------
* Locations x y z in UNITS, times 10 (tenths: +-3276.7 in 16 bits), into
* 93 94 95 (receiver) and 96 97 98 (source); a line longer than 3276 units needs
* factor 1.000001 here.
RECEIVER_LOCATION 3 93 10.000001
SOURCE_LOCATION 3 96 10.000001
* Geometry offsets x y z, times 10, into 101 102 103 and 104 105 106.
RECEIVER_GEOMETRY 3 101 10.000001
SOURCE_GEOMETRY 3 104 10.000001
* Station numbers: receiver into 99, source into 10 (energy source point).
RECEIVER_STATION_NUMBER 1 99 1
SOURCE_STATION_NUMBER 1 10 1
* Free-text receiver and source descriptions; after the longer keywords above.
RECEIVER_SPECS 0 0
RECEIVER 0 0
SOURCE 0 0
* Datum elevation times 10 into word 28 (datum elevation at receiver).
DATUM 1 28 10.000001
* CDP number into word 12, trace within the CDP into word 107.
CDP_NUMBER 1 12 1
CDP_TRACE 1 107 1
* Static corrections source receiver total, seconds -> milliseconds, 50 51 52.
STATIC_CORRECTIONS 3 50 1000.000001
* Skew, seconds -> microseconds, word 109 (+-32.767 ms).
SKEW 1 109 1000000.001
*
*------------------------------ instrument ---------------------------------------
* Fixed gain in dB (the value before "DB"), instrument gain constant word 61.
FIXED_GAIN 1 61 1
* Alias filter frequency and slope (Hz, dB/octave) into 71 72.
ALIAS_FILTER 3 71 1
* Notch frequency (Hz) into 73.
NOTCH_FREQUENCY 1 73 1
* Low-cut and high-cut frequency (Hz) into 75 and 76. Their slopes belong in 77
* and 78, which are not next to them, so the slope is not kept.
LOW_CUT_FILTER 1 75 1
HIGH_CUT_FILTER 1 76 1
* Band reject low high slope into 115 116 117.
BAND_REJECT_FILTER 3 115 1
* Digital filters: low cut frequency slope 111 112, high cut 113 114,
* band reject low high slope 118 119 120.
DIGITAL_LOW_CUT_FILTER 3 111 1
DIGITAL_HIGH_CUT_FILTER 3 113 1
DIGITAL_BAND_REJECT_FILTER 3 118 1
* Polarity 1 or -1 into 108, end-of-group flag into 110.
POLARITY 1 108 1
END_OF_GROUP 1 110 1
* Texts and values with no place in the header.
DESCALING_FACTOR 0 0
AMPLITUDE_RECOVERY 0 0
LINE_ID 0 0
RAW_RECORD 0 0
*
*------------------------------ file values --------------------------------------
* Trace sort into word 100: "AS ACQUIRED" 0 (prints RAW DATA), CDP GATHER 1,
* CDP STACK 2, COMMON OFFSET / RECEIVER / SOURCE 3 (also set word 3); the
* one-word forms (AS_ACQUIRED) change nothing.
TRACE_SORT 2 100 0
* Dates and times are text; these also cover the _UTC and _MICROSECONDS forms.
ACQUISITION_DATE 0 0
ACQUISITION_TIME 0 0
PROCESSING_DATE 0 0
PROCESSING_TIME 0 0
CLIENT 0 0
COMPANY 0 0
JOB_ID 0 0
OBSERVER 0 0
INSTRUMENT 0 0
GENERAL_CONSTANT 0 0
UNITS 0 0
NOTE 0 0
*
*------------------------------ instrument-specific ------------------------------
* Strings some recorders add; each prefix covers every keyword it begins.
DEVICE_ 0 0
SENSOR_ 0 0
STATION_ 0 0
TRIGGER_ 0 0
APPLIED_STANDARD 0 0
BATTERY_LEVEL 0 0
CLOCK_SOURCE 0 0
DIFFERENCE_TO_REAL_TIME 0 0
FIRMWARE_VERSION 0 0
FIRST_SAMPLE_NO 0 0
LAST_SAMPLE_NO 0 0
LOCATION 0 0
NETWORK_NAME 0 0
REAL_TIME_AVAILABLE 0 0
REGISTRATION_DIRECTION 0 0
SCALE_UNIT 0 0
SECONDS_SINCE_LAST_GPS_SYNC 0 0
SERIAL_STRING 0 0
SYSTEM_T0 0 0
TIME_ZONE 0 0
* The recorder's serial number, on every trace of some instruments.
UNIT_UNIQUE_ID 0 0
