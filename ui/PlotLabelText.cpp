#include "ui/PlotLabelText.h"

#include <qwt_text_engine.h>

#include <QFont>

namespace {
class LabelEngine : public QwtPlainTextEngine
{
public:
    // Never chosen for a text of no given format: those keep Qwt's engines.
    bool mightRender(const QString&) const override { return false; }

    void textMargins(const QFont& font, const QString& text, double& left, double& right, double& top,
                     double& bottom) const override
    {
        if (!measured || !(font == measuredFont)) {
            QwtPlainTextEngine::textMargins(font, text, margins[0], margins[1], margins[2], margins[3]);
            measuredFont = font;
            measured = true;
        }
        left = margins[0];
        right = margins[1];
        top = margins[2];
        bottom = margins[3];
    }

private:
    mutable bool measured = false;
    mutable QFont measuredFont;
    mutable double margins[4] = {};
};

// Qwt takes no format from OtherFormat on for its own engines.
QwtText::TextFormat labelFormat()
{
    static const QwtText::TextFormat format = [] {
        const auto own = QwtText::TextFormat(QwtText::OtherFormat + 1);
        QwtText::setTextEngine(own, new LabelEngine);
        return own;
    }();
    return format;
}
} // namespace

QwtText PlotLabelText::of(const QString& text)
{
    // A text Qwt would take for rich text keeps Qwt's engine for it.
    if (!dynamic_cast<const QwtPlainTextEngine*>(QwtText::textEngine(text, QwtText::AutoText)))
        return QwtText(text);
    return QwtText(text, labelFormat());
}
