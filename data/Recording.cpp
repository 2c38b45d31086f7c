#include "data/MeterDataBuffer.h"

#include "data/DataTrace.h"
#include "data/FileControl.h"
#include "data/StoreFlags.h"

bool MeterDataBuffer::recordData()
{
    DATA_TRACE(lcRecording) << "STATUS/RECORD: recordData()";
    // Nothing opens a record file yet: the line writer comes with the text
    // data files, and until then there is nowhere to record to.
    return false;
}

bool MeterDataBuffer::stopRecording()
{
    DATA_TRACE(lcRecording) << "STATUS/BUFFER/RECORDING: Stopping recording";
    StoreFlags::recording = false;
    StoreFlags::headerWritten = false;
    const bool written = recordData();
    if (recordFile)
        recordFile->close();
    clearBuffers();
    DATA_TRACE(lcRecording) << "STATUS/RECORDING: Record file closed";
    return written;
}

void MeterDataBuffer::writeRecordingAndStop()
{
    if (StoreFlags::recording)
        recordData();
    StoreFlags::recording = false;
}
