#pragma once
#include <cstdint>
#include <string>

namespace core {

// The operator's answers; filled by the command line or the dialogue,
// read-only afterwards except that the conversion run formats each file
// number into startText.
struct RunSettings {
    std::string prefix;
    std::string extension;
    std::string startText;
    std::string endText;
    std::int16_t startNumber = 0;
    std::int16_t endNumber = 0;
    std::string outputName;
    std::int16_t startSsn = 0;
    std::int16_t resampleFactor = 1;  // 1, 2 or 4
    std::int16_t firstChannel = 0;    // 0: no override
    std::int16_t channelCount = 0;    // 0: no override
    std::string deleteAnswer;

    // Beside the answers: how the run goes.
    bool answersFromOptions = false;  // the command line gave the answers: no dialogue
    std::string keywordFile;          // non-empty: exactly this keyword file, no search
    bool quiet = false;               // no per-trace progress
    bool check = false;               // read and interpret everything, write and delete nothing

    bool deleteInputs() const {
        return !deleteAnswer.empty() && (deleteAnswer[0] == 'y' || deleteAnswer[0] == 'Y');
    }
};

}  // namespace core
