/*
 * Shows formatted data lines in a dock widget under a strip of up to six header cells. The
 * constructor places the cells against the laid-out text area. addLabels names, sizes and packs
 * the cells and stores each column's character width in textLens, which TableLineFormat uses to
 * pad values into lines. A QTextStream writes into formatBuffer or, after attachString, into a
 * caller's string, and bulkLoad moves lines from it into the text area.
 */
#include "data/DataTable.h"

#include "data/TableLineFormat.h"
#include "data/DataTrace.h"
#include "ui_DataTable.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QTextStream>
#include <QThread>

namespace {
// Frame and label pairs built once by the constructor, so at most this many columns get a header
// cell.
constexpr int headerCells = 6;
constexpr int cellHeight = 21;
// The strip sits over the field label's row, just above the text area.
constexpr int cellRaise = 19;
constexpr int firstCellIndent = 1;
constexpr int firstLabelOffset = 5;
constexpr int labelIndent = 1;
constexpr int cellPadding = 5;
// The last cell reaches a little past the text area's right edge.
constexpr int stretchOverhang = 10;

const char* const cellStyle = "background-color: #037DCF; border-left-width: 0px; border-bottom-width: 0px;";
const char* const labelStyle = "font-family: Arial; font:bold 12px; border:0px; color: white;";

// Number of labels of the last addLabels call that had labels, on any table.
int columnCount = 0;

// "milligauss" becomes "milliG" after the first replace and "mG" after the second; the label is
// taken by value, so the caller's text is untouched.
QString headerText(QString label)
{
    label.replace(QLatin1String("gauss"), QLatin1String("G"));
    return label.replace(QLatin1String("milli"), QLatin1String("m"));
}
} // namespace

DataTable::DataTable(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataTable)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: DataTable() constructor";
    ui->setupUi(this);
    ui->dataTextBox->setMaximumBlockCount(maxLines);
    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    // Showing the dock again re-stretches the last header cell to the text area's current width.
    connect(this, &QDockWidget::visibilityChanged, this, &DataTable::onLevelChanged);

    textStream.reset(new QTextStream(&formatBuffer, QIODevice::ReadWrite));
    textStream->setFieldAlignment(QTextStream::AlignRight);

    // The header cells are placed against the text area, so it must have its
    // laid-out place before the first cell is made.
    layout()->activate();
    ui->gridLayout->setGeometry(ui->dockWidgetContents->rect());

    // textLens holds seven zero widths until addLabels replaces them with one per label.
    textLens.append(0);
    for (int i = 0; i < headerCells; ++i) {
        textLens.append(0);
        createHeaderCell();
    }

    raise();
    lower();
    hide();
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: DataTable() constructor concluded";
}

DataTable::~DataTable()
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: DataTable() destructor";
}

void DataTable::createHeaderCell()
{
    auto* frame = new QFrame(ui->dockWidgetContents);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setStyleSheet(QLatin1String(cellStyle));
    // Made after its frame, the label is the later sibling and is drawn above it; both are
    // children of the dock contents, which deletes them.
    auto* label = new QLabel(ui->dockWidgetContents);
    label->setStyleSheet(QLatin1String(labelStyle));

    if (headerFrames.isEmpty()) {
        const QRect text = ui->dataTextBox->geometry();
        // With a 500-pixel text area the first cell is 99 pixels wide and 21 high.
        frame->setGeometry(text.x() - firstCellIndent, text.y() - cellRaise, text.width() / 5 - 1, cellHeight);
    } else {
        const QFrame* previous = headerFrames.last();
        // Each later cell copies the previous one's size and sits against its right edge.
        frame->setGeometry(previous->x() + previous->width(), previous->y(), previous->width(), previous->height());
    }
    // Every label starts five pixels in from and above the first cell's corner; addLabels later
    // moves all but the first onto their own cells.
    const QFrame* first = headerFrames.isEmpty() ? frame : headerFrames.first();
    label->move(first->x() + firstLabelOffset, first->y() - firstLabelOffset);

    headerFrames.append(frame);
    headerLabels.append(label);
}

// Every label shares the first one's height and every frame the first frame's.
void DataTable::stretchCell(int column)
{
    QFrame* frame = headerFrames.at(column);
    // With a 500-pixel text area and a cell at x 300, the width is 500 - 300 + 10 = 210.
    const int width = ui->dataTextBox->width() - frame->x() + stretchOverhang;
    headerLabels.at(column)->resize(width, headerLabels.first()->height());
    frame->resize(width, headerFrames.first()->height());
}

void DataTable::addLabels(const QList<QString>& newLabels, const QList<quint32>& intPos, const QList<quint32>& decPos)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Adding labels, intpos = " << intPos;
    if (newLabels.isEmpty())
        return;

    // An empty list returned above, leaving this count and textLens as they were.
    columnCount = newLabels.size();
    textLens.clear();

    headerLabels.first()->ensurePolished();
    const QFontMetrics headerMetrics = headerLabels.first()->fontMetrics();
    const QFontMetrics textMetrics = ui->dataTextBox->fontMetrics();
    // Labels past the last cell get their field width but no cell.
    const int shown = qMin(newLabels.size(), headerFrames.size());

    for (int i = 0; i < newLabels.size(); ++i) {
        // Every label gets a width, even past the sixth, so textLens has one entry per label.
        const quint32 width = TableLineFormat::fieldWidth(intPos, decPos, i);
        textLens.append(width);
        if (i >= shown)
            continue;

        const QString text = headerText(newLabels.at(i));
        // A field width of 8 measures "00000000" in the text font; the cell takes the wider of
        // that and the header text, plus five pixels.
        const int pixels = qMax(headerMetrics.horizontalAdvance(text),
                                textMetrics.horizontalAdvance(QString(int(width), QLatin1Char('0'))))
            + cellPadding;
        QFrame* frame = headerFrames.at(i);
        QLabel* label = headerLabels.at(i);
        frame->resize(pixels, frame->height());
        label->setText(text);
        frame->show();
        if (i > 0) {
            const QFrame* previous = headerFrames.at(i - 1);
            frame->move(previous->x() + previous->width(), previous->y());
            label->move(frame->x() + labelIndent, label->y());
        }
    }

    // shown is at least 1 because the list is not empty; the cells after it are emptied and
    // hidden.
    stretchCell(shown - 1);
    for (int i = shown; i < headerFrames.size(); ++i) {
        headerLabels.at(i)->clear();
        headerFrames.at(i)->hide();
    }
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Labels added";
}

QString DataTable::get_table_line(const QList<QString>& printSamples)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Data Received = " << printSamples;
    if (printSamples.isEmpty())
        return QString();
    // Each line is laid out in a buffer of its own, so it holds nothing else.
    const QString line = TableLineFormat::formatLine(textLens, printSamples);
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Data added";
    return line;
}

void DataTable::addLine(const QString& new_line)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: add_line() = " << new_line;
    ui->dataTextBox->appendPlainText(new_line);
}

void DataTable::clear_data_set()
{
    // Reading moves the stream's position past all it holds, so a later bulkLoad starts after that
    // text.
    const QString held = textStream->readAll();
    DATA_TRACE(lcTable) << "Clearing data table text stream=" << held;
    textStream->readAll();
    ui->dataTextBox->clear();
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Cleared";
}

bool DataTable::bulkLoad(qulonglong len)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Bulk loading starting thread = "
                                         << QThread::currentThread();
    // With len 3 and two lines left, both are appended and false is returned; with len 0, true
    // comes at once.
    for (qulonglong j = 0;; ++j) {
        if (j == len) {
            textStream->flush();
            DATA_TRACE(lcTable) << "STATUS/DATATABLE: Bulk loading complete";
            return true;
        }
        if (textStream->atEnd()) {
            DATA_TRACE(lcTable)
                << "ERROR/TABLE: Trying to load but TextStream is out of data, len = " << j;
            return false;
        }
        ui->dataTextBox->appendPlainText(textStream->readLine());
    }
}

void DataTable::onLevelChanged()
{
    if (isVisible()) {
        if (columnCount == 0)
            return;
        // columnCount may come from another table's labels, so the index is capped at the last
        // cell.
        stretchCell(qMin(columnCount, headerFrames.size()) - 1);
    }
    DATA_TRACE(lcTable) << "level changed";
}

QList<quint32> DataTable::getTextLens()
{
    return textLens;
}

void DataTable::setFieldLabel(const QString& text)
{
    ui->fieldLabel->setText(text);
}

void DataTable::attachString(QString* text)
{
    // reset clears the formatting options, so right alignment is set again below; the stream does
    // not own the string, which must outlive its use.
    textStream->reset();
    textStream->flush();
    textStream->setString(text, QIODevice::ReadWrite | QIODevice::Append);
    textStream->setFieldAlignment(QTextStream::AlignRight);
    textStream->flush();
}

void DataTable::addLineToTable(const QList<QString>& values)
{
    *textStream << tableLine(textLens, values);
}

QString DataTable::tableLine(const QList<quint32>& widths, const QList<QString>& values)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: addLineToTable() = " << values;
    // A count mismatch is only traced; the line is still formatted from both lists.
    if (values.size() != widths.size()) {
        DATA_TRACE(lcTable) << "ERROR/BUFFER/LOAD: dataPoint(" << values.size() << ")/fieldWidth("
                            << widths.size() << ") mismatch ";
    }
    return TableLineFormat::formatLine(widths, values);
}

void DataTable::flushStream()
{
    textStream->flush();
}

bool DataTable::checkStreamStatus() const
{
    if (textStream->status() != QTextStream::Ok) {
        DATA_TRACE(lcTable) << "ERROR/DATATABLE: QTextStream status error";
        return false;
    }
    return true;
}
