#include "ui/NumDisplay.h"

#include "ui/ChannelColors.h"
#include "ui/UiTrace.h"
#include "ui_NumDisplay.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextOption>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QtMath>

namespace {
constexpr int defaultWidth = 420;
constexpr int defaultHeight = 105;
constexpr int valueWidth = 8;
constexpr int flashIntervalMs = 500;
// Beside the value, the field type keeps the form's width: at the value
// field's proportions its text would run past the display's right edge.
constexpr int fieldTypeWidth = 47;
constexpr int darkerStep = 40;
// A unit of this length is a two-word name: it goes on two lines.
constexpr int twoLineUnitLength = 14;

const QString titleSheet = QStringLiteral(
    "background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 %1, stop:1  %2);");
const QString toolButtonSheet = QStringLiteral(
    "QToolButton{background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 %1, stop:1  %2);"
    "border: 0px;margin: 0px;padding: 0px;}");
const QString swatchSheet = QStringLiteral(
    "background: qlineargradient( x1: 0, y1: 0, x2: 0, y2: 1, stop:0 %1, stop:1 %2); border: 0px; margin: 0px; "
    "padding: 0px;");

int scaled(double factor, int length)
{
    return int(factor * length);
}

// The peak fields are laid out right to left, but a text without letters
// ("1----.--") must still read from left to right.
void keepLeftToRight(QTextEdit* field)
{
    QTextOption option = field->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignRight);
    field->document()->setDefaultTextOption(option);
}

// A field's text is set only when it changes: setting it lays the field's
// document out and paints it again, the costliest part of a refresh. It
// replaces the text in place, in the format it had: setPlainText would build
// the document anew, and the formats it gives are those the text had.
bool showText(QTextEdit* field, const QString& text)
{
    QTextDocument* document = field->document();
    if (document->toPlainText() == text)
        return false;
    // In one edit: the document is laid out once, at its end.
    QTextCursor all(document);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(text);
    all.endEditBlock();
    return true;
}

void showRightAligned(QTextEdit* field, const QString& text)
{
    if (showText(field, text) && field->alignment() != Qt::AlignRight)
        field->setAlignment(Qt::AlignRight);
}
} // namespace

NumDisplay::NumDisplay(uchar channel, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_NumDisplay)
{
    ui->setupUi(this);
    flashTimer = new QTimer(this);
    flashTimer->setInterval(flashIntervalMs);
    connect(flashTimer, &QTimer::timeout, this, &NumDisplay::onFlashTimeout);

    ui->peakDataText->hide();
    ui->peakSignLabel->hide();
    ui->alarmTHLD->hide();
    ui->peakLabel->hide();
    keepLeftToRight(ui->peakSignLabel);
    keepLeftToRight(ui->peakDataText);
    ui->peakLabel->setAlignment(Qt::AlignRight);
    // The peak fields are one small line high and just wide enough for an
    // over-range text ("1----.--"); the document's own margin would clip it.
    for (QTextEdit* peakField : { ui->peakLabel, ui->peakSignLabel, ui->peakDataText })
        peakField->document()->setDocumentMargin(0);
    // The sign, the eight places of the value and the unit fill their fields
    // in the stand-in fixed-pitch font; the document's margin would push the
    // last letter past the field's edge.
    for (QTextEdit* field : { ui->signLabel, ui->dataText, ui->unitsLabel })
        field->document()->setDocumentMargin(0);
    rowLeft = ui->horizontalLayoutWidget->x();

    axis = channel;
    resizeNumDisplay(defaultWidth, defaultHeight);

    setStyleSheet(QString());
    ui->toolButton->setArrowType(Qt::DownArrow);
    paintTitle(false);
    ui->signLabel->setTextInteractionFlags(Qt::NoTextInteraction);

    ui->toolButton->hide();
    hide();

    setAxisColor(ChannelColors::forChannel(axis));
    emit sizeChanged();
}

NumDisplay::~NumDisplay()
{
    ui.reset();
    emit sizeChanged();
}

void NumDisplay::setValue(const QString& text)
{
    UI_TRACE(lcNumDisplay) << "Meter TreeView Thread: " << QThread::currentThread() << ", " << QTime::currentTime();
    value = text.trimmed();
    QString shown = value;
    if (shown.startsWith(QLatin1Char('-'))) {
        showText(ui->signLabel, QStringLiteral("-"));
        shown.remove(0, 1);
    } else {
        showText(ui->signLabel, QStringLiteral(" "));
    }
    showText(ui->dataText, shown.rightJustified(valueWidth, QLatin1Char(' ')));
}

void NumDisplay::onPeakReceived(const QString& newPeak)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: onPeakReceived()";
    peak = newPeak;
    ui->peakSignLabel->show();
    ui->peakDataText->show();
    ui->peakLabel->show();
    ui->peakSignLabel->raise();

    QString text = newPeak;
    // A negative over-range text: its sign goes, the digits and dashes stay.
    if (text.startsWith(QLatin1String("-1-"))) {
        showText(ui->peakSignLabel, QStringLiteral("-"));
        showText(ui->peakDataText, text.mid(1).trimmed());
        return;
    }
    if (text.contains(QLatin1Char('+'))) {
        showText(ui->peakSignLabel, QStringLiteral("+"));
        text.remove(QLatin1Char('+'));
    } else if (text.count(QLatin1Char('-')) == 1) {
        showText(ui->peakSignLabel, QStringLiteral("-"));
        text.remove(QLatin1Char('-'));
    } else {
        showText(ui->peakSignLabel, QStringLiteral(" "));
    }
    showRightAligned(ui->peakDataText, text.trimmed());
}

void NumDisplay::clear_data()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: clear_data()";
    onPeakReceived(QStringLiteral("0"));
    setValue(QStringLiteral("0"));
    showText(ui->peakSignLabel, QStringLiteral(" "));
}

void NumDisplay::setUnits(const QString& units)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setUnits()";
    const int length = units.size();
    QString shown = units;
    int points = 0;
    if (length <= 2) {
        points = 42;
    } else if (length == twoLineUnitLength) {
        points = 9;
        shown = units.left(8) + QLatin1Char('\n') + units.right(5);
    } else {
        // A unit of more than 96 characters would get no size at all.
        points = qMax(1, 96 / length);
    }
    QFont font = ui->unitsLabel->font();
    font.setPointSize(points);
    ui->unitsLabel->setFont(font);
    updateGeometry();
    ui->unitsLabel->setPlainText(shown);
    keepBelowPeakRow();
    ui->unitsLabel->show();
    setRowShift(unitShortfall());
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: end setUnits()";
}

void NumDisplay::setAxisLabel(const QString& label)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setAxisLabel()";
    ui->axisLabel->setText(label);
}

void NumDisplay::setFieldType(const QString& type)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setFieldType()";
    ui->fieldTypeLabel->setText(type);
    placeFieldType();
}

int NumDisplay::unitShortfall() const
{
    const QTextEdit* unit = ui->unitsLabel;
    const int inView = ui->bgFrame->width() - (rowLeft + ui->horizontalLayout->contentsMargins().left()
                                               + ui->signLabel->maximumWidth() + ui->dataText->maximumWidth());
    const int needed = qCeil(unit->document()->idealWidth()) + 2 * unit->frameWidth();
    return qBound(0, needed - inView, rowLeft);
}

void NumDisplay::setRowShift(int pixels)
{
    const int shift = qBound(0, pixels, rowLeft);
    ui->horizontalLayoutWidget->move(rowLeft - shift, ui->horizontalLayoutWidget->y());
    placeFieldType();
}

void NumDisplay::setAxisColor(const QColor& color)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setAxisColor()";
    const auto darker = [](int component) { return component >= darkerStep ? component - darkerStep : 0; };
    const QColor shade(darker(color.red()), darker(color.green()), darker(color.blue()));
    ui->axisColor->setStyleSheet(swatchSheet.arg(color.name(), shade.name()));
}

void NumDisplay::resizeNumDisplay(int width, int height)
{
    UI_TRACE(lcNumDisplay) << "resizeNumDisplay()";
    resize(width, height);
    const int W = width;
    const int H = height;
    QFont axisFont(QStringLiteral("Arial"));
    axisFont.setBold(true);
    axisFont.setPointSize(qMax(1, int(scaled(0.145, H) * 0.75)));

    ui->alarmTHLD->resize(scaled(0.193, W), scaled(0.182, H));
    ui->alarmTHLD->move(scaled(0.714, W), 0);
    ui->axisColor->resize(scaled(0.048, W), scaled(0.182, H));
    ui->axisLabel->resize(scaled(0.502, W), scaled(0.145, H));
    ui->axisLabel->setFont(axisFont);
    ui->bgFrame->resize(W, scaled(0.955, H));
    ui->bgFrame->move(0, scaled(0.182, H));
    ui->fieldTypeLabel->resize(fieldTypeWidth, scaled(0.145, H));
    ui->fieldTypeLabel->setFont(axisFont);
    ui->dataText->setMinimumWidth(scaled(0.667, W));
    ui->dataText->setMaximumWidth(scaled(0.667, W));
    ui->dataText->setMaximumHeight(scaled(0.955, H));
    ui->dataText->move(scaled(0.121, W), scaled(0.055, H));
    ui->signLabel->setMinimumWidth(scaled(0.119, W));
    ui->signLabel->setMaximumWidth(scaled(0.119, W));
    ui->signLabel->setMaximumHeight(scaled(0.955, H));
    ui->unitsLabel->resize(scaled(0.19, W), scaled(0.955, H));
    ui->unitsLabel->move(scaled(0.788, W), scaled(0.055, H));
    ui->peakDataText->resize(scaled(0.119, W), scaled(0.182, H));
    ui->peakDataText->move(scaled(0.145, W), scaled(0.009, H));
    ui->peakLabel->resize(scaled(0.107, W), scaled(0.182, H));
    ui->peakLabel->move(scaled(0.002, W), scaled(0.009, H));
    ui->peakSignLabel->resize(scaled(0.036, W), scaled(0.182, H));
    ui->peakSignLabel->move(scaled(0.11, W), scaled(0.009, H));
    ui->titleFrame->resize(W, scaled(0.182, H));
    ui->toolButton->resize(scaled(0.048, W), scaled(0.182, H));
    ui->toolButtonExt->resize(scaled(0.955, W), scaled(0.191, H));
    laidOut = QSize(W, H);
    placeFieldType();
}

// At 0.618 H unless the unit's letters reach into it there: a two-letter
// unit at its largest size does in the stand-in font, whose ascent is taller
// than the one the layout was drawn for. It then goes under the unit's
// baseline, but never past the display's bottom edge.
void NumDisplay::placeFieldType()
{
    const int W = laidOut.width();
    const int H = laidOut.height();
    QLabel* label = ui->fieldTypeLabel;
    const int drawnAt = scaled(0.618, H);
    int y = drawnAt;
    if (fieldTypeInk(drawnAt).intersects(unitInk()))
        y = qMax(drawnAt, unitBaseline());
    const int lowest = H - scaled(0.182, H) - scaled(0.145, H);
    label->move(scaled(0.881, W), qMin(y, lowest));
}

// Where the letters of the field type are with the label's top at y, in the
// background frame's coordinates: right-aligned and vertically centred.
QRect NumDisplay::fieldTypeInk(int y) const
{
    const QLabel* label = ui->fieldTypeLabel;
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const int left = scaled(0.881, laidOut.width()) + label->width() - metrics.horizontalAdvance(text);
    const int top = y + (label->height() - metrics.height()) / 2;
    return metrics.tightBoundingRect(text).translated(left, top + metrics.ascent());
}

// Where the unit's letters are, line by line, in the background frame's
// coordinates: the unit field follows the sign and the value in the row.
QRect NumDisplay::unitInk() const
{
    const QTextEdit* unit = ui->unitsLabel;
    const QFontMetrics metrics(unit->font());
    const QMargins margins = ui->horizontalLayout->contentsMargins();
    const int inset = unit->frameWidth() + int(unit->document()->documentMargin());
    const int left = ui->horizontalLayoutWidget->x() + margins.left() + ui->signLabel->maximumWidth()
        + ui->dataText->maximumWidth() + inset;
    int baseline = ui->horizontalLayoutWidget->y() + margins.top() + inset + unitTopMargin() + metrics.ascent();
    QRect ink;
    for (const QString& line : unit->toPlainText().split(QLatin1Char('\n'))) {
        ink |= metrics.tightBoundingRect(line).translated(left, baseline);
        baseline += metrics.lineSpacing();
    }
    return ink;
}

// A unit in a small size stands at the top of its field, where the peak
// row, drawn over the field, would hide the top of its letters: they start
// below the row instead.
void NumDisplay::keepBelowPeakRow()
{
    QTextDocument* document = ui->unitsLabel->document();
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setTopMargin(0);
    document->rootFrame()->setFrameFormat(frame);
    const int below = ui->horizontalLayoutWidget_2->geometry().bottom() + 1 - unitInk().top();
    if (below <= 0)
        return;
    frame.setTopMargin(below);
    document->rootFrame()->setFrameFormat(frame);
}

int NumDisplay::unitTopMargin() const
{
    return int(ui->unitsLabel->document()->rootFrame()->frameFormat().topMargin());
}

// The unit field fills the layout's height, below its top margin; 42 pt is
// the unit's largest size.
int NumDisplay::unitBaseline() const
{
    const int top = ui->horizontalLayoutWidget->y() + ui->horizontalLayout->contentsMargins().top()
        + ui->unitsLabel->frameWidth() + int(ui->unitsLabel->document()->documentMargin());
    return top + QFontMetrics(ui->dataText->font()).ascent();
}

void NumDisplay::expand()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: expand()";
    expanded = true;
    ui->toolButton->setArrowType(Qt::DownArrow);
    resize(defaultWidth, defaultHeight);
    emit sizeChanged();
}

void NumDisplay::on_toolButton_clicked()
{
    if (!expanded)
        expand();
}

void NumDisplay::on_toolButtonExt_clicked()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: on_toolButtonExt_clicked()";
    if (!expanded)
        expand();
}

void NumDisplay::on_alarmTHLD_editingFinished()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: on_alarmTHLD_editingFinished()";
    emit setAlarm(float(ui->alarmTHLD->value()), axis);
}

void NumDisplay::setAlarmTHLD(float threshold)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setAlarmTHLD()";
    ui->alarmTHLD->setValue(double(threshold));
}

void NumDisplay::setAlarmLimits(float maximum, float minimum)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: setAlarmLimits()";
    ui->alarmTHLD->setMaximum(double(maximum));
    ui->alarmTHLD->setMinimum(double(minimum));
}

void NumDisplay::tripAlarm()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: tripAlarm()";
    if (alarmTripped)
        return;
    alarmTripped = true;
    flashRed = true;
    flashTimer->start(flashIntervalMs);
}

void NumDisplay::resetAlarm()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: resetAlarm()";
    alarmTripped = false;
    flashTimer->stop();
    // A flash may have left the title red.
    alarmFlash(false);
}

void NumDisplay::alarmFlash(bool on)
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: alarmFlash()";
    paintTitle(on);
}

void NumDisplay::hidePeak()
{
    UI_TRACE(lcNumDisplay) << "STATUS/NUMDISPLAY: hidePeak()";
    ui->peakSignLabel->hide();
    ui->peakDataText->hide();
    ui->peakLabel->hide();
}

void NumDisplay::paintTitle(bool red)
{
    const QString top = red ? QStringLiteral("red") : QStringLiteral("#037DCF");
    const QString bottom = red ? QStringLiteral("red") : QStringLiteral("#006BB3");
    ui->titleFrame->setStyleSheet(titleSheet.arg(top, bottom));
    ui->toolButton->setStyleSheet(toolButtonSheet.arg(top, bottom));
}

void NumDisplay::onFlashTimeout()
{
    alarmFlash(flashRed);
    flashRed = !flashRed;
}
