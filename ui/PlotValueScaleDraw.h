#ifndef TARNWICK_UI_PLOTVALUESCALEDRAW_H
#define TARNWICK_UI_PLOTVALUESCALEDRAW_H

#include "ui/PlotLabelText.h"

#include <qwt_scale_draw.h>

// The value axis's labels: Qwt's own texts, measured as PlotLabelText's.
class PlotValueScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override { return PlotLabelText::of(QwtScaleDraw::label(value).text()); }
};

#endif
