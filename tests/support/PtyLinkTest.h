#ifndef TARNWICK_TESTS_PTYLINKTEST_H
#define TARNWICK_TESTS_PTYLINKTEST_H

#include "link/SerialInterface.h"
#include "link/SerialLinkState.h"
#include "support/EmulatedMeter.h"

#include <QObject>

#include <memory>

class MeterDataBuffer;

// The start of a test over a real pty: a fresh emulated meter and a link set
// up on its slave side, with the link's process-wide state reset. Test classes
// derive from it, start the link in init() and stop it in cleanup().
class PtyLinkTest : public QObject
{
protected:
    std::unique_ptr<EmulatedMeter> meter;
    std::unique_ptr<SerialInterface> link;

    // False when no pty could be opened.
    bool startLink(MeterDataBuffer* buffer = nullptr)
    {
        resetSerialLinkState();
        meter = std::make_unique<EmulatedMeter>();
        link = std::make_unique<SerialInterface>();
        link->init(meter->portPath(), buffer);
        return meter->isOpen();
    }

    void stopLink()
    {
        link.reset();
        meter.reset();
    }
};

#endif
