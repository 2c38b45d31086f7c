#include "ui/DataTable.h"

#include "data/DataTrace.h"
#include "data/TableLineFormat.h"
#include "platform/ThreadCall.h"
#include "ui_DataTable.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {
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

// Lines go into the text area by slices of about sliceBudgetNs each, the
// number of lines a slice holds adapted to what the last full one cost: a
// line costs some microseconds, a slice a millisecond or so whatever it holds
// (the lines in view are laid out).
constexpr qint64 sliceBudgetNs = 2500000;
constexpr int firstSliceLines = 256;
constexpr int minSliceLines = 16;
constexpr int maxSliceLines = 4096;
// While lines come in, the view moves to the newest at most this often.
constexpr qint64 followMs = 100;
// Lines that wait for a full area while at least bulkLines wait go in once
// none came for flowPauseMs (longer than a loader's batches take).
constexpr int bulkLines = 1000;
constexpr int flowPauseMs = 100;
// Lines removed at a time when everything shown has to go.
constexpr int clearChunkLines = 2000;

const char* const cellStyle = "background-color: #037DCF; border-left-width: 0px; border-bottom-width: 0px;";
const char* const labelStyle = "font-family: Arial; font:bold 12px; border:0px; color: white;";

// Number of labels of the last addLabels call that had labels, on any table.
int columnCount = 0;

QString headerText(QString label)
{
    label.replace(QLatin1String("gauss"), QLatin1String("G"));
    return label.replace(QLatin1String("milli"), QLatin1String("m"));
}
} // namespace

DataTable::DataTable(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui_DataTable)
    , sliceLines(firstSliceLines)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: DataTable() constructor";
    ui->setupUi(this);
    ui->dataTextBox->setMaximumBlockCount(maxLines);
    hide();
    setAttribute(Qt::WA_TranslucentBackground);
    connect(this, &QDockWidget::visibilityChanged, this, &DataTable::onLevelChanged);
    // Feeds the waiting lines in between the thread's other events.
    feedTimer = new QTimer(this);
    feedTimer->setSingleShot(true);
    connect(feedTimer, &QTimer::timeout, this, [this] { feedTextArea(); });

    textStream.reset(new QTextStream(&formatBuffer, QIODevice::ReadWrite));
    textStream->setFieldAlignment(QTextStream::AlignRight);

    // The header cells are placed against the text area, so it must have its
    // laid-out place before the first cell is made.
    layout()->activate();
    ui->gridLayout->setGeometry(ui->dockWidgetContents->rect());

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
    auto* label = new QLabel(ui->dockWidgetContents);
    label->setStyleSheet(QLatin1String(labelStyle));

    if (headerFrames.isEmpty()) {
        const QRect text = ui->dataTextBox->geometry();
        frame->setGeometry(text.x() - firstCellIndent, text.y() - cellRaise, text.width() / 5 - 1, cellHeight);
    } else {
        const QFrame* previous = headerFrames.last();
        frame->setGeometry(previous->x() + previous->width(), previous->y(), previous->width(), previous->height());
    }
    const QFrame* first = headerFrames.isEmpty() ? frame : headerFrames.first();
    label->move(first->x() + firstLabelOffset, first->y() - firstLabelOffset);

    headerFrames.append(frame);
    headerLabels.append(label);
}

// Every label shares the first one's height and every frame the first frame's.
void DataTable::stretchCell(int column)
{
    QFrame* frame = headerFrames.at(column);
    const int width = ui->dataTextBox->width() - frame->x() + stretchOverhang;
    headerLabels.at(column)->resize(width, headerLabels.first()->height());
    frame->resize(width, headerFrames.first()->height());
}

void DataTable::addLabels(const QList<QString>& newLabels, const QList<quint32>& intPos, const QList<quint32>& decPos)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Adding labels, intpos = " << intPos;
    if (newLabels.isEmpty())
        return;

    columnCount = newLabels.size();
    textLens.clear();

    headerLabels.first()->ensurePolished();
    const QFontMetrics headerMetrics = headerLabels.first()->fontMetrics();
    const QFontMetrics textMetrics = ui->dataTextBox->fontMetrics();
    // Labels past the last cell get their field width but no cell.
    const int shown = qMin(newLabels.size(), headerFrames.size());

    for (int i = 0; i < newLabels.size(); ++i) {
        const quint32 width = TableLineFormat::fieldWidth(intPos, decPos, i);
        textLens.append(width);
        if (i >= shown)
            continue;

        const QString text = headerText(newLabels.at(i));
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
    const bool idle = waiting.isEmpty();
    waiting.push(new_line);
    sinceArrival.start();
    // A live line with nothing before it goes in at once; a loader's lines by slices.
    if (idle && !new_line.contains(QLatin1Char('\n')))
        feedTextArea();
    else if (!feedTimer->isActive())
        feedTimer->start(0);
}

void DataTable::feedTextArea()
{
    QPlainTextEdit* area = ui->dataTextBox;
    const int shown = area->document()->isEmpty() ? 0 : area->document()->blockCount();
    // As many lines wait as the table keeps: everything shown is older than
    // all of them. It goes a chunk at a time (all at once holds the thread
    // for tens of milliseconds).
    if (waiting.size() >= maxLines && shown > 0) {
        removeOldestLines(qMin(shown, clearChunkLines));
        feedTimer->start(0);
        return;
    }
    // A load's lines come faster than a full area takes them in: it would
    // trim its oldest lines over and over, and the document compacts what
    // trims leave by copying all it holds. They wait while they keep coming,
    // and go in once the flow pauses.
    const qint64 flowing = flowPauseMs - sinceArrival.elapsed();
    if (flowing > 0 && waiting.size() >= bulkLines && shown + waiting.size() >= maxLines) {
        feedTimer->start(int(flowing));
        return;
    }
    int lines = 0;
    const QString text = waiting.take(sliceLines, &lines);
    if (lines > 0) {
        QScrollBar* bar = area->verticalScrollBar();
        // The view follows the newest lines while it shows the end, until the user moves it.
        if (!feeding)
            following = bar->value() == bar->maximum();
        else if (bar->value() != followedValue)
            following = false;
        feeding = true;

        QElapsedTimer clock;
        clock.start();
        appendToTextArea(text, lines);
        const qint64 ns = qMax<qint64>(1, clock.nsecsElapsed());
        if (lines == sliceLines) {
            const qint64 fit = qint64(lines) * sliceBudgetNs / ns;
            sliceLines = int(qBound<qint64>(minSliceLines, (sliceLines + fit) / 2, maxSliceLines));
        }
        // Scrolling lays out the lines that come into view: not for every slice.
        if (following && (waiting.isEmpty() || !sinceFollowed.isValid() || sinceFollowed.elapsed() >= followMs)) {
            bar->setValue(bar->maximum());
            sinceFollowed.start();
        }
        followedValue = bar->value();
    }
    if (waiting.isEmpty()) {
        feeding = false;
        feedTimer->stop();
    } else {
        feedTimer->start(0);
    }
}

// In one edit: the area's own trimming moves a cursor block by block and lays
// out every line it passes.
void DataTable::removeOldestLines(int count)
{
    QTextDocument* document = ui->dataTextBox->document();
    const int shown = document->isEmpty() ? 0 : document->blockCount();
    if (count <= 0 || shown == 0)
        return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    const int end = count < shown ? document->findBlockByNumber(count).position() : document->characterCount() - 1;
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

void DataTable::appendToTextArea(const QString& text, int lines)
{
    QTextDocument* document = ui->dataTextBox->document();
    const int shown = document->isEmpty() ? 0 : document->blockCount();
    removeOldestLines(shown + lines - maxLines);
    // Into the document itself: the area's append also scrolls, laying out
    // the lines in view each time.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->characterCount() - 1);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
}

void DataTable::clear_data_set()
{
    const QString held = textStream->readAll();
    DATA_TRACE(lcTable) << "Clearing data table text stream=" << held;
    textStream->readAll();
    waiting.clear();
    feedTimer->stop();
    feeding = false;
    ui->dataTextBox->clear();
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Cleared";
}

bool DataTable::bulkLoad(qulonglong len)
{
    DATA_TRACE(lcTable) << "STATUS/DATATABLE: Bulk loading starting thread = "
                                         << QThread::currentThread();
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
    textStream->reset();
    textStream->flush();
    textStream->setString(text, QIODevice::ReadWrite | QIODevice::Append);
    textStream->setFieldAlignment(QTextStream::AlignRight);
    textStream->flush();
}

void DataTable::addLineToTable(const QList<QString>& values)
{
    *textStream << TableLineFormat::tableLine(textLens, values);
}

QList<quint32> DataTable::columnWidths() const
{
    return ThreadCall::blocking(this, [this] { return textLens; });
}

void DataTable::setTimeWidth(quint32 width)
{
    ThreadCall::invoke(this, [this, width] {
        if (!textLens.isEmpty())
            textLens[0] = width;
    });
}

QThread* DataTable::tableThread() const
{
    return thread();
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
