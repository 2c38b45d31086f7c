#ifndef TARNWICK_CONTROL_METERTIMING_H
#define TARNWICK_CONTROL_METERTIMING_H

// Time-outs and retry counts of the meter's operations, in milliseconds.
namespace MeterTiming {

constexpr int propertiesTimeout = 3000;
constexpr int settingsTimeout = 3000;
constexpr int adcSettingsTimeout = 10000;
constexpr int setPeriodTimeout = 3000;
constexpr int setAdcTimeout = 3000;
constexpr int downloadTimeout = 5000;
constexpr int deleteTimeout = 3000;
constexpr int memoryDirectoryTimeout = 3000;
constexpr int sdDirectoryTimeout = 5000;
constexpr int clockTimeout = 3000;

// Failed downloads allowed over a whole download sequence, and a view's download.
constexpr int retriesPerSequence = 10;

// Period requests sent for one choice of the user before it is given up.
constexpr int periodSendLimit = 3;

// A stream is supervised for one period plus this much.
constexpr int streamGrace = 2000;
constexpr short streamRetries = 2;
constexpr short recordRetries = 10;
// Between the stop and the new start of a stream retry.
constexpr unsigned long streamRetryPause = 250;

// Failed property replies allowed over the whole run.
constexpr int propertyRetryLimit = 10;

// Records the sample store keeps: a meter with an SD card, any other.
constexpr unsigned sdCardCapacity = 131072;
constexpr unsigned memoryCapacity = 4096;

} // namespace MeterTiming

#endif
