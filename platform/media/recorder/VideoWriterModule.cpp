// The entry point of the recorder module (see platform/media/RecorderModule.h):
// the app finds this function by name once the module is loaded.
#include "platform/media/VideoWriter.h"

extern "C" __attribute__((visibility("default"))) FrameWriter*
velumoCreateVideoWriter(const VideoWriter::Options* options)
{
    return options ? new VideoWriter(*options) : new VideoWriter;
}
