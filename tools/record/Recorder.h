// Runs the real saver in saver mode for a number of ticks and records what it does.
#pragma once
#include "RecordOptions.h"

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class SaverWindow;

// Receives the screen after each recorded tick's paint.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // pixels: width x height, 0x00RRGGBB, top row first. elapsedMs: the clock at the tick.
    virtual bool Frame(int tick, uint32_t elapsedMs, const std::vector<uint32_t>& pixels, int width, int height,
                       std::string* error) = 0;
    virtual bool Finish(std::string* error) {
        (void)error;
        return true;
    }
};

// Makes the sinks the options ask for (frames, GIF); false with a message when one cannot start.
bool MakeFrameSinks(const RecordOptions& options, std::vector<std::unique_ptr<FrameSink>>* sinks,
                    std::string* error);

// One trace line: the slots and the draw order, exactly as the trace format has them.
std::string TraceLine(int tick, const SaverWindow& window);

// Returns the process exit code: 0 done, 1 a file could not be read or written, 2 bad options.
int RunRecorder(int argc, char** argv);
