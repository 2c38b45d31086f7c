#ifndef TARNWICK_UI_FONTSUBSTITUTIONS_H
#define TARNWICK_UI_FONTSUBSTITUTIONS_H

// The forms and style sheets name "Arial" and "Lucida Console", which Debian
// does not ship; fontconfig would answer both with a proportional font, and
// the fixed-width columns and padded values would no longer line up. Installs
// metric-compatible and fixed-pitch stand-ins, once per process, before any
// widget is built.
namespace FontSubstitutions {
void install();
}

#endif
