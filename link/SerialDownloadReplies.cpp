#include "link/SerialInterface.h"

// Directories and data-set downloads. Not read yet: every unit is taken and
// dropped, and nothing reports a directory or a download as complete.

void SerialInterface::parseDirectoryChunk(const QByteArray& chunk)
{
    Q_UNUSED(chunk);
}

void SerialInterface::parseSDDirectoryChunk(const QByteArray& chunk)
{
    Q_UNUSED(chunk);
}

void SerialInterface::parseDataSetChunk(const QByteArray& record)
{
    Q_UNUSED(record);
}

void SerialInterface::processSDDataSetChunk(const QByteArray& chunk)
{
    Q_UNUSED(chunk);
}
