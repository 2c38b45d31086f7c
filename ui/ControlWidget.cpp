/*
 * Implements one meter's control panel. init builds the recording-interval list from period codes
 * and shows or hides controls from the meter's properties. Choosing a list entry blocks the
 * controls, appends and selects "Updating Meter...", and emits a request carrying the chosen
 * index. When the meter answers, setFreq or setAdcSetting removes that entry, restores the list
 * font and selects the confirmed entry. The file-scope indexes are shared by every panel and let a
 * re-pick of the current entry send nothing.
 */
#include "ui/ControlWidget.h"

#include "protocol/Properties.h"
#include "protocol/Settings.h"
#include "ui/TextRoom.h"
#include "ui/UiTrace.h"
#include "ui_ControlWidget.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QComboBox>
#include <QFontMetrics>
#include <QThread>

namespace {
// The entries the meter is known to use. One panel exists at a time; each new
// panel starts from "none", so a replaced meter's picks are not mistaken for
// the old one's.
int currentFreqIndex = -1;
int currentAdcIndex = -1;

// Used as both minimum and maximum height by expand, so the expanded panel cannot grow or shrink.
constexpr int expandedHeight = 170;
constexpr int panelWidth = 420;
constexpr int listFontPoints = 10;
constexpr int pendingFontPoints = 7;
// Extra pixels added to the widest range label and the icon when fixing the range list's width.
constexpr int rangeListPadding = 40;

// Resource image whose bitmap shapes the play and record buttons.
const char* const maskImage = ":/GUI/icons/mask.png";

const QString titleButtonSheet = QStringLiteral(
    "QToolButton{background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 #037DCF, stop:1  #006BB3);"
    "border: 0px;margin: 0px;padding: 0px;}");
const QString nameLabelSheet = QStringLiteral("background-color : transparent; ");
const QString titleFrameSheet = QStringLiteral(
    "background: qlineargradient( x1:0 y1:0, x2:0 y2:1, stop:0 #037DCF, stop:1  #006BB3);");
const QString panelSheet = QStringLiteral(
    "QComboBox::drop-down:button{alternate-background-color: #037DCF;background-color: #006BB3;"
    "image:url(:/GUI/icons/comboarrow.png);margin: 0px;padding: 0px;border: 0px;}"
    "QComboBox {color:white;alternate-background-color: #037DCF;background-color: #006BB3;"
    "border:0px solid black;}");
const QString activePeriodSheet = QStringLiteral(
    "color:white;alternate-background-color: #037DCF;background-color: #006BB3;border:0px solid black; "
    "QComboBox::drop-down:button{alternate-background-color: #037DCF;background-color: #006BB3;"
    "image:url(:/GUI/icons/comboarrow.png);margin: 0px;padding: 0px;border: 0px;}");
// Grey look swapped in by setAvblFreqs when there is at most one period to choose.
const QString disabledPeriodSheet = QStringLiteral(
    "QComboBox {background-color: #484848;} QComboBox::drop-down:button{background-color: #484848;"
    "image:url(:/GUI/icons/disabledComboarrow.png);}");
const QString rangeSheet = QStringLiteral(
    "color:white;alternate-background-color: #037DCF;background-color: #006BB3;border:0px solid black;"
    "QComboBox::drop-down:button{background-color: rgb(234,234,234);border: 0px;}");

// Loops because each request appends one pending entry, and a change the meter gave up leaves its
// entry behind, so more than one can pile up; the exact, case-sensitive match removes only those
// entries.
void removePending(QComboBox* box)
{
    int at = box->findText(ControlWidget::updatingText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    while (at >= 0) {
        box->removeItem(at);
        at = box->findText(ControlWidget::updatingText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
}

// Copies the widget's current font and changes only its size, switching between the 10-point list
// font and the 7-point pending font.
void setPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}
} // namespace

const QString ControlWidget::updatingText = QStringLiteral("Updating Meter...");

ControlWidget::ControlWidget(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui_ControlWidget)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL: Control Widget initializing";
    currentFreqIndex = -1;
    currentAdcIndex = -1;
    ui->setupUi(this);

    ui->toolButton->setStyleSheet(titleButtonSheet);
    ui->meterNameLabel->setStyleSheet(nameLabelSheet);
    ui->titleFrame->setStyleSheet(titleFrameSheet);
    UI_TRACE(lcControlPanel) << "Combobox style sheets";
    // Set on the whole frame so its rules reach every child combo box; the two lists then get
    // their own sheets below.
    setStyleSheet(panelSheet);
    ui->streamFreqComboBox->setStyleSheet(activePeriodSheet);
    ui->adcSettingsComboBox->setStyleSheet(rangeSheet);
    ui->streamFreqComboBox->view()->setAlternatingRowColors(true);
    ui->adcSettingsComboBox->view()->setAlternatingRowColors(true);
    const QBitmap mask(QString::fromLatin1(maskImage));
    ui->meterPlay->setMask(mask);
    ui->meterRecord->setMask(mask);

    ui->toolButton->hide();
    // The panel stays hidden until its owner shows it.
    hide();
    UI_TRACE(lcControlPanel) << "Control Widget init complete";
}

ControlWidget::~ControlWidget() = default;

// For example 10 gives "10 s", and 0.1f, widened to 0.1000000015, still prints as "0.1 s" because
// %g keeps six significant digits.
QString ControlWidget::periodText(float seconds)
{
    // QString's own %g: the same text whatever locale the process runs in.
    return QString::asprintf("%g", double(seconds)) + QStringLiteral(" s");
}

// The period codes come from the settings when that list has entries and from the properties
// otherwise. Code 0 becomes "Single", and any other code is multiplied by baseFreq: code 5 with a
// baseFreq of 0.1 gives "0.5 s". With no codes at all, the list keeps whatever it held before.
void ControlWidget::init(const Properties& properties, const Settings& settings)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: Init, thread = " << QThread::currentThread();
    const QList<qint16>& codes =
        settings.adcSetting.avblFreqs.isEmpty() ? properties.avblFreqs : settings.adcSetting.avblFreqs;
    if (!codes.isEmpty()) {
        QStringList periods;
        for (const qint16 code : codes)
            periods.append(code == 0 ? QStringLiteral("Single") : periodText(float(code) * properties.baseFreq));
        setAvblFreqs(periods);
    }
    hasMemory = properties.possFileHead;
    remoteZero = properties.remoteZero;
    hasAdcSettings = properties.varAdcSett;
    // The current period is computed with the same product and periodText, so its text matches the
    // list entry exactly; a currFreq of 0 selects entry 0.
    setFreq(float(settings.currFreq) * properties.baseFreq);
    setLayout();
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: Init Complete";
}

void ControlWidget::setMeterName(const QString& name)
{
    ui->meterNameLabel->setText(name);
}

// With two or more periods nothing is selected and the list is enabled; with one or none, entry 0
// is selected and the list is disabled and grey. periodCount later bounds which activations count
// as real periods.
void ControlWidget::setAvblFreqs(const QStringList& periods)
{
    UI_TRACE(lcControlPanel) << "setAvblFreqs()";
    QComboBox* box = ui->streamFreqComboBox;
    box->clear();
    box->addItems(periods);
    TextRoom::widenInLayout(box);
    periodCount = periods.size();
    if (periods.size() > 1) {
        box->setCurrentIndex(-1);
        box->setEnabled(true);
        box->setStyleSheet(activePeriodSheet);
    } else {
        box->setCurrentIndex(0);
        box->setEnabled(false);
        box->setStyleSheet(disabledPeriodSheet);
    }
    UI_TRACE(lcControlPanel) << "setAvblFreqs() exit";
}

// Removes any pending entry and restores the list font first. A period of 0 always selects entry
// 0, whatever its text. Any other period must match an entry's text exactly; if none matches,
// false is returned and currentFreqIndex keeps its old value.
bool ControlWidget::setFreq(float period)
{
    UI_TRACE(lcControlPanel) << "setFreq()";
    QComboBox* box = ui->streamFreqComboBox;
    removePending(box);
    setPointSize(box, listFontPoints);
    if (period == 0.0f) {
        box->setCurrentIndex(0);
        currentFreqIndex = 0;
        UI_TRACE(lcControlPanel) << "setFreq() exit true " << currentFreqIndex;
        return true;
    }
    const int at = box->findText(periodText(period), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        UI_TRACE(lcControlPanel) << "setFreq() exit false";
        return false;
    }
    box->setCurrentIndex(at);
    currentFreqIndex = at;
    UI_TRACE(lcControlPanel) << "setFreq() exit true " << at;
    return true;
}

// Fills the range list with nothing selected and records rangeCount as the bound for real choices.
// As a width example, a widest label of 120 px, a 16 px icon and 40 px of padding give 176 px,
// unless the style needs more.
void ControlWidget::setAdcSettingsList(const QList<QString>& labels)
{
    UI_TRACE(lcControlPanel) << "AdcSettingsList length =" << labels.size();
    QComboBox* box = ui->adcSettingsComboBox;
    box->clear();
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Measured in the font the ranges are shown in.
    setPointSize(box, listFontPoints);
    const QFontMetrics metrics(box->font());
    int widest = 0;
    for (const QString& label : labels) {
        box->addItem(label);
        widest = qMax(widest, metrics.horizontalAdvance(label));
    }
    rangeCount = labels.size();
    box->setCurrentIndex(-1);
    // At least as wide as its style needs to show the widest label whole:
    // the open list is as wide as the box.
    box->setFixedWidth(qMax(widest + box->iconSize().width() + rangeListPadding, TextRoom::neededWidth(box)));
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL_WIDGET: ADC Settings Set";
}

void ControlWidget::setLayout()
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: setLayout()";
    if (!hasMemory)
        ui->meterDownload->hide();
    ui->rezeroButton->setVisible(remoteZero);
    ui->rangeLabel->setVisible(hasAdcSettings);
    ui->adcSettingsComboBox->setVisible(hasAdcSettings);
    ui->horizontalLayout->setAlignment(Qt::AlignLeft);
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: setLayout() exit";
}

// Fixes the height at 170 and resizes to 420 by 170. updateGeometry makes the enclosing layout ask
// for the new size, and sizeChanged tells the owner.
void ControlWidget::expand()
{
    expanded = true;
    ui->toolButton->setArrowType(Qt::DownArrow);
    setMinimumHeight(expandedHeight);
    setMaximumHeight(expandedHeight);
    resize(panelWidth, expandedHeight);
    UI_TRACE(lcControlPanel) << "height=" << height();
    updateGeometry();
    emit sizeChanged();
}

// Keeps the style index and passes it on to whoever draws the plot.
void ControlWidget::setPlotStyle(int index)
{
    plotStyle = index;
    emit changePlotStyle(index);
}

void ControlWidget::resetPlotZoom()
{
    emit resetZoom();
}

void ControlWidget::setPlayChecked(bool checked)
{
    ui->meterPlay->setChecked(checked);
}

void ControlWidget::setRecordChecked(bool checked)
{
    ui->meterRecord->setChecked(checked);
}

// Per the parameter names, a checked button means paused. repaint draws at once instead of waiting
// for a queued update.
void ControlWidget::set_buttons_state(bool is_stream_paused, bool is_record_paused)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: Updating button state, pause button shown = "
                             << (is_stream_paused ? "true" : "false");
    ui->meterPlay->setChecked(is_stream_paused);
    ui->meterRecord->setChecked(is_record_paused);
    repaint();
}

// The meter has confirmed a range, so the controls are re-enabled before the pending entry goes
// and the new range is selected and remembered.
void ControlWidget::setAdcSetting(uchar index)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: setAdcSetting()";
    enableButtons(true);
    QComboBox* box = ui->adcSettingsComboBox;
    removePending(box);
    setPointSize(box, listFontPoints);
    box->setCurrentIndex(index);
    currentAdcIndex = index;
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: setAdcSetting() exit";
}

// The ten widgets that enableButtons blocks and retitles together.
QList<QWidget*> ControlWidget::controls() const
{
    return { ui->meterPlay,  ui->stopButton, ui->meterRecord, ui->rezeroButton,  ui->adcSettingsComboBox,
             ui->streamFreqComboBox, ui->showPlot, ui->showTable, ui->meterSave, ui->meterDownload };
}

// Only the interval list's pending entry is removed here; the range list's entry stays until
// setAdcSetting. Disabling with a text gives every control that tooltip. Enabling, or disabling
// without a text, gives the standard tooltips.
void ControlWidget::enableButtons(bool enable, const QString& toolTip)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROLWIDGET: Enabling buttons = " << (enable ? "true" : "false")
                             << "Thread = " << QThread::currentThread();
    removePending(ui->streamFreqComboBox);
    // Blocked controls keep their look; only their signals stop.
    for (QWidget* control : controls())
        control->blockSignals(!enable);
    ui->meterPlay->setCheckable(enable);
    ui->meterRecord->setCheckable(enable);
    if (!enable && !toolTip.isEmpty()) {
        for (QWidget* control : controls())
            control->setToolTip(toolTip);
    } else {
        applyStandardToolTips();
    }
    update();
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL_WIDGET: Buttons enabled";
}

// The labels follow the buttons' checked states; the stop button's tooltip names recording before
// streaming when both are checked.
void ControlWidget::applyStandardToolTips()
{
    const bool streaming = ui->meterPlay->isChecked();
    const bool recording = ui->meterRecord->isChecked();
    ui->meterPlay->setToolTip(streaming ? QStringLiteral("Pause Data Stream") : QStringLiteral("Stream Data"));
    ui->stopButton->setToolTip(recording ? QStringLiteral("Stop Recording Stream")
                               : streaming ? QStringLiteral("Stop Data Stream")
                                           : QStringLiteral("Stop"));
    ui->meterRecord->setToolTip(recording ? QStringLiteral("Pause Recording Stream") : QStringLiteral("Record Data"));
    ui->meterSave->setToolTip(QStringLiteral("Save Data Set"));
    ui->meterDownload->setToolTip(QStringLiteral("Download Data Sets"));
    ui->showPlot->setToolTip(QStringLiteral("Show Data Plot"));
    ui->showTable->setToolTip(QStringLiteral("Show Data Table"));
    ui->rezeroButton->setToolTip(QStringLiteral("Auto Zero"));
    ui->streamFreqComboBox->setToolTip(QStringLiteral("Set Data Recording Interval"));
    ui->adcSettingsComboBox->setToolTip(QStringLiteral("Set Measurement Range"));
}

// The pending entry is shown in the small font and made current. The font stays small until
// setFreq or setAdcSetting restores it.
void ControlWidget::showPending(QComboBox* box)
{
    setPointSize(box, pendingFontPoints);
    box->addItem(updatingText);
    // The list may be narrower than this entry in the interface font here.
    TextRoom::widenInLayout(box);
    box->setCurrentIndex(box->count() - 1);
}

void ControlWidget::on_toolButton_clicked()
{
    if (!expanded)
        expand();
}

void ControlWidget::on_toolButtonExt_clicked()
{
    if (!expanded)
        expand();
}

// Requests go out by list index, not by period. The controls are blocked before the pending entry
// is selected, and setCurrentIndex does not emit activated, so the selection does not come back
// here.
void ControlWidget::on_streamFreqComboBox_activated(int index)
{
    // "Updating Meter..." and anything past the real entries is no period.
    if (index == currentFreqIndex || index < 0 || index >= periodCount)
        return;
    UI_TRACE(lcControlPanel) << "on_streamFreqComboBox_activated() thread = " << QThread::currentThread();
    enableButtons(false, QStringLiteral("Updating Meter Recording Interval"));
    showPending(ui->streamFreqComboBox);
    emit readySetFreq(index);
    UI_TRACE(lcControlPanel) << "on_streamFreqComboBox_activated() exit";
}

void ControlWidget::on_adcSettingsComboBox_activated(int index)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL WIDGET: on_adcSettingsComboBox_activated()";
    // A range change given up by the meter leaves "Updating Meter..." listed;
    // only a real range goes out.
    if (index == currentAdcIndex || index < 0 || index >= rangeCount)
        return;
    enableButtons(false, QStringLiteral("Updating Meter Range Setting"));
    showPending(ui->adcSettingsComboBox);
    emit readySetAdc(ushort(index));
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL WIDGET: on_adcSettingsComboBox_activated() exit";
}

// Asks to save from index 0, data set 0, as a save-as.
void ControlWidget::on_meterSave_clicked()
{
    emit readySave(0, 0, true);
}

void ControlWidget::on_meterDownload_clicked()
{
    emit download();
}

void ControlWidget::on_rezeroButton_clicked()
{
    emit reZero();
}

// The clicked signal carries the button's new checked state, which is passed on unchanged.
void ControlWidget::on_meterRecord_clicked(bool checked)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL WIDGET: Record clicked, Thread = " << QThread::currentThread();
    emit readyRecord(checked);
}

void ControlWidget::on_meterPlay_clicked(bool checked)
{
    UI_TRACE(lcControlPanel) << "STATUS/CONTROL WIDGET: Play clicked, Thread = " << QThread::currentThread();
    emit readyPlay(checked);
}

void ControlWidget::on_showTable_clicked()
{
    emit showTable();
}

void ControlWidget::on_showPlot_clicked()
{
    emit showPlot();
}

void ControlWidget::on_stopButton_clicked()
{
    emit stop();
}
