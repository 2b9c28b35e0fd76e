// The picture outputs of the recorder.
#include "Recorder.h"

bool MakeFrameSinks(const RecordOptions& options, std::vector<std::unique_ptr<FrameSink>>*, std::string* error) {
    if (!options.framesDir.empty() || !options.gifFile.empty()) {
        *error = "--frames and --gif are not supported by this build";
        return false;
    }
    return true;
}
