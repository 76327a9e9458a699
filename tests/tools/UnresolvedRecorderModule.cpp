// A recorder module whose factory calls a function nothing defines. Bound
// lazily, it would load and then end the process at its first call.
struct FrameWriter;
struct VideoWriterOptions;

extern "C" FrameWriter* velumoFunctionNobodyDefines(const VideoWriterOptions* options);

extern "C" __attribute__((visibility("default"))) FrameWriter*
velumoCreateVideoWriter(const VideoWriterOptions* options)
{
    return velumoFunctionNobodyDefines(options);
}
