#ifndef TARNWICK_LINK_LINKTIMING_H
#define TARNWICK_LINK_LINKTIMING_H

// The serial link has no timers: the meters are paced by these fixed sleeps
// and bounded blocking waits, all in milliseconds.
namespace LinkTiming {

constexpr int sendWait = 2000;          // every write waits this long for its bytes to go out
constexpr int commandWait = 1000;       // the further wait after most commands
constexpr int directoryWait = 3000;     // after the directory request
constexpr int eraseReadWait = 1000;     // read wait before an erase command
constexpr int detectAnswerLimit = 3000; // the scan reads one port's answer no longer than this
// After a stop the line counts as quiet once no byte came for this long: a few
// times the longest frame (37 bytes, 3.2 ms at 115200 baud), and more than a
// USB adapter's latency timer holds bytes back. The rest of a stream frame
// under way is waited for however long it takes, within the stop's own wait.
constexpr int lineQuiet = 20;

constexpr unsigned long nextSampleDelay = 25;    // before each request for the next sample
constexpr unsigned long shortPause = 50;         // properties, ADC set, stream start, scan, packet ACKs
constexpr unsigned long setPeriodPause = 100;    // before the stream-period command
constexpr unsigned long downloadStepPause = 100; // after each opening command of a download
constexpr unsigned long settingsPause = 150;     // settings, time and date requests
constexpr unsigned long sdDirectoryPause = 200;
constexpr unsigned long adcSettingsPause = 250;
constexpr unsigned long sdFilePause = 250;
constexpr unsigned long deleteFilePause = 1000;

} // namespace LinkTiming

#endif
