#ifndef TARNWICK_LINK_SERIALLINKSTATE_H
#define TARNWICK_LINK_SERIALLINKSTATE_H

#include <QByteArray>
#include <QList>

// State of the serial link that is shared by every SerialInterface of the
// process: the detection instance and the connected meter's instance never
// talk to a meter at the same time, and the reply handlers of both use it.
struct SerialLinkState
{
    QList<quint32> decPosList;   // decimal position per value group of the current sample
    QByteArray replyText;        // payload of the text packets collected so far
    QByteArray sdFileBuffer;     // SD-file bytes not yet written to the buffer file
    QByteArray directoryBytes;   // valid 16-byte entries of a flash directory download
    bool detectRunning = false;  // the port scan goes on while set
    bool awaitStreamAck = false; // the meter's acknowledgement of the stream start is due
    qint64 dirExpectedBytes = 0; // directory page bytes expected
    uint dirBytesReceived = 0;   // directory bytes received, size word included
    int dirSize = 0;             // directory size in bytes
    uint recordsReceived = 0;    // records received in a flash download
    uint sdFileCount = 0;        // file count of the SD directory header
    uint sdEntryEnds = 0;        // ';' of the SD directory text counted so far

    static constexpr int valueGroups = 6;
};

// The one shared instance.
SerialLinkState& serialLinkState();

// Back to the start-up values; for tests that run several links in one process.
void resetSerialLinkState();

#endif
