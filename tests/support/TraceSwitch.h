#ifndef TARNWICK_TESTS_TRACESWITCH_H
#define TARNWICK_TESTS_TRACESWITCH_H

// Turns the debug lines of the program's trace categories (tarnwick.*) on
// while it exists, so that a test reads the lines the program writes only
// when asked to. A category that a rule turned off wholly ("tarnwick.*=false")
// stays off; rules set meanwhile still hold. Switches may nest and overlap;
// the last one gone restores the categories. Test thread only.
class TraceSwitch
{
public:
    TraceSwitch();
    ~TraceSwitch();
    TraceSwitch(const TraceSwitch&) = delete;
    TraceSwitch& operator=(const TraceSwitch&) = delete;
};

#endif
