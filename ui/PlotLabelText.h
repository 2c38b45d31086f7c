#ifndef TARNWICK_UI_PLOTLABELTEXT_H
#define TARNWICK_UI_PLOTLABELTEXT_H

#include <qwt_text.h>

#include <QString>

// An axis label's text, laid out and drawn as Qwt's plain text is. An axis
// measures each label again and again, and Qwt's plain text engine then
// looks its font up by the font's key, which it makes anew for every
// measure: the engine of these texts keeps the latest font's margins.
namespace PlotLabelText {
QwtText of(const QString& text);
}

#endif
