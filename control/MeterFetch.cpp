#include "control/Meter.h"

#include "control/ControlTrace.h"
#include "control/MeterTexts.h"
#include "control/MeterTiming.h"
#include "ui/DataManagerWidget.h"

#include <QStringList>

#include <algorithm>

// The sets a combine or a save needs, fetched from the meter first: each set
// of the request without a whole kept copy is downloaded as a view downloads
// it, one after the other; a save is made as its set arrives, the combine
// once all are in. A set that cannot be had ends the request, named in the
// status; nothing is written for it.

QString Meter::keptSetName(qint64 number) const
{
    return settings->meterName + QLatin1Char('_') + QString::number(number);
}

QString Meter::setNameOf(const DataSetEntry& entry) const
{
    return entry.memType == LegacyProtocol::HEADER_ASCII ? entry.name : keptSetName(entry.setNumber);
}

int Meter::rowOfSet(int memType, qint64 number, const QString& name) const
{
    DataManagerWidget* manager = dataManager();
    const int rows = manager ? manager->getDataSetCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const DataSetEntry entry = manager->getDataSet(row);
        if (entry.memType != memType)
            continue;
        if (memType == LegacyProtocol::HEADER_ASCII ? entry.name == name : entry.setNumber == number)
            return row;
    }
    return -1;
}

bool Meter::fetchThen(FetchPurpose purpose, const QList<qint32>& rows)
{
    DataManagerWidget* manager = dataManager();
    if (!manager)
        return false;
    QList<FetchedSet> missing;
    for (const qint32 row : rows) {
        if (row < 0 || row >= manager->getDataSetCount())
            continue;
        const DataSetEntry entry = manager->getDataSet(row);
        // A set without records has nothing to fetch, and lacks nothing.
        if (entry.size <= 0 || keptCopyExists(setNameOf(entry), entry.memType, entry.size))
            continue;
        const bool listed =
            std::any_of(missing.cbegin(), missing.cend(), [row](const FetchedSet& set) { return set.row == row; });
        if (!listed)
            missing.append({ row, entry });
    }
    if (missing.isEmpty())
        return false;
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/FETCH: " << missing.size() << " data sets to download first";
    // The meter stops, as it does for a view.
    onReadyStop();
    fetchPurpose = purpose;
    fetchSets = missing;
    fetchCombineRows = purpose == FetchPurpose::Combine ? rows : QList<qint32>();
    fetchNext();
    return true;
}

bool Meter::joinSaves(qint32 row)
{
    DataManagerWidget* manager = dataManager();
    if (fetchPurpose != FetchPurpose::Save || !manager || row < 0 || row >= manager->getDataSetCount())
        return false;
    const bool listed = std::any_of(fetchSets.cbegin(), fetchSets.cend(),
                                    [row](const FetchedSet& waiting) { return waiting.row == row; });
    if (!listed)
        fetchSets.append({ row, manager->getDataSet(row) });
    return true;
}

void Meter::fetchNext()
{
    // Sets kept meanwhile (or from the start) are saved without a download.
    while (fetchPurpose == FetchPurpose::Save && !fetchSets.isEmpty()) {
        const DataSetEntry entry = fetchSets.first().entry;
        if (entry.size > 0 && !keptCopyExists(setNameOf(entry), entry.memType, entry.size))
            break;
        saveFetched(fetchSets.takeFirst());
    }
    if (fetchSets.isEmpty()) {
        const FetchPurpose purpose = fetchPurpose;
        const QList<qint32> combined = fetchCombineRows;
        endFetch();
        if (purpose == FetchPurpose::Combine)
            combineNow(combined);
        return;
    }
    // As a view's download: the whole set, with every retry a sequence has.
    const qint32 row = fetchSets.first().row;
    selectedDataSets = { row };
    downloadPosition = 0;
    downloadCount = 1;
    downloadRetries = MeterTiming::retriesPerSequence;
    compareMode = false;
    viewAfterDownload = false;
    if (loadSelectedDataSet(row))
        setOperation(OP_DOWNLOAD);
    if (currentOp != OP_DOWNLOAD)
        fetchFailed();
}

void Meter::fetchDownloaded()
{
    const FetchedSet set = fetchSets.takeFirst();
    if (fetchPurpose == FetchPurpose::Save)
        saveFetched(set);
    fetchNext();
}

void Meter::saveFetched(const FetchedSet& set)
{
    if (set.entry.memType == LegacyProtocol::HEADER_ASCII)
        copyKeptFile(set.entry.name);
    else
        saveKeptSet(uint(set.entry.setNumber));
}

void Meter::fetchFailed()
{
    // A fetch that another operation abandoned was told already.
    if (fetchPurpose == FetchPurpose::None)
        return;
    const QString text = fetchFailureText();
    endFetch();
    CONTROL_TRACE(lcMeterDataSets) << "ERROR/METER/FETCH: " << text;
    emit setStatus(text);
}

void Meter::abandonFetch()
{
    if (fetchPurpose == FetchPurpose::None)
        return;
    const QString text = fetchFailureText();
    endFetch();
    CONTROL_TRACE(lcMeterDataSets) << "STATUS/METER/FETCH: Stopped, " << text;
    // Told after whatever stopped the download has told its own.
    QMetaObject::invokeMethod(
        this, [this, text] { emit setStatus(text); }, Qt::QueuedConnection);
}

QString Meter::fetchFailureText() const
{
    QList<qint64> numbers;
    QStringList files;
    for (const FetchedSet& set : fetchSets) {
        if (set.entry.memType == LegacyProtocol::HEADER_ASCII)
            files.append(set.entry.name);
        else
            numbers.append(set.entry.setNumber);
    }
    QStringList sets = files;
    if (!numbers.isEmpty())
        sets.prepend(MeterTexts::dataSetNumbers(numbers));
    const QString named = sets.join(QStringLiteral(", "));
    if (fetchPurpose == FetchPurpose::Combine)
        return MeterTexts::combineFailedFor(named);
    return MeterTexts::saveFailedFor(named);
}

void Meter::endFetch()
{
    fetchPurpose = FetchPurpose::None;
    fetchSets.clear();
    fetchCombineRows.clear();
    emit reset_download_prog_bar();
}
