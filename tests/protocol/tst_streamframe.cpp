/*
 * Checks how StreamFrame classifies a meter's stream frame and reads its status, sample groups,
 * decimals and peak values, and how SampleRecordDecoder turns a block of six-byte groups into
 * records with offsets subtracted. group() writes one value group, groups() a status group plus
 * three channel values, and frame() adds the closing 0x08. Every reader is built straight from
 * bytes with frameSize and numChan, so each data row states only the bytes in and the results
 * expected.
 */
#include "protocol/SampleRecordDecoder.h"
#include "protocol/StreamFrame.h"
#include "support/TestMain.h"
#include "support/WireBytes.h"

namespace {
// Three channels: four value groups.
constexpr int numChan = 4;
// Four groups of 6 bytes plus the closing 0x08 make 25 bytes, the length of every well-formed unit
// in these tests.
constexpr int frameSize = numChan * 6 + 1;

// Lays out one group: the first byte, then a byte with the decimals in its low three bits and 0x08
// when counts is negative, then the magnitude in four big-endian bytes. For example, group(0,
// -2002, 1) gives 00 09 00 00 07 D2.
QByteArray group(quint8 first, qint64 counts, int decimals)
{
    // The sign travels in the flag byte, so only the absolute value goes into the four magnitude
    // bytes.
    const quint32 magnitude = quint32(counts < 0 ? -counts : counts);
    QByteArray out;
    out.append(char(first));
    out.append(char((decimals & 0x07) | (counts < 0 ? 0x08 : 0x00)));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((magnitude >> shift) & 0xFF));
    return out;
}

// A status group and three channels of 1 decimal: 100.1, -200.2, 300.3.
QByteArray groups(quint8 status, int statusDecimals = 0, int channelDecimals = 1)
{
    // Counts 1001, -2002 and 3003 at one decimal read as 100.1, -200.2 and 300.3. The status
    // group's 7 is not among the channel values any test expects.
    return group(status, 7, statusDecimals) + group(0, 1001, channelDecimals) + group(0, -2002, channelDecimals)
        + group(0, 3003, channelDecimals);
}

QByteArray frame(quint8 status)
{
    // 24 group bytes and the closing 0x08 give a unit of exactly frameSize.
    return groups(status) + bytes({ 0x08 });
}

// Six zero offsets cover every column count used here, so no row runs short of offsets unless it
// means to.
const QList<float> noOffsets = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
} // namespace

// Reading stream frames and sample records from their bytes: no port, clock
// or store takes part.
class StreamFrameTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives one unit and the kind, status byte and flags StreamFrame should report. The
    // rows tie status 0x28 to a peak, 0x0A to a range change, an all-0xFF unit to no sample, and
    // 0x00 to invalid.
    void kinds_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("rangeChanged");
        QTest::addColumn<bool>("peak");
        using Kind = StreamFrame::Kind;
        QTest::newRow("data") << frame(0x08) << int(Kind::Sample) << 0x08 << false << false;
        QTest::newRow("AC data") << frame(0x18) << int(Kind::Sample) << 0x18 << false << false;
        QTest::newRow("peak") << frame(0x28) << int(Kind::Sample) << 0x28 << false << true;
        QTest::newRow("range change") << frame(0x0A) << int(Kind::Sample) << 0x0A << true << false;
        // The 0xFF status also reports a range change.
        QTest::newRow("no sample") << QByteArray(frameSize, char(0xFF)) << int(Kind::NoSample) << 0xFF << true
                                   << false;
        QTest::newRow("no valid bit") << frame(0x00) << int(Kind::Invalid) << 0x00 << false << false;
        // With no bytes at all there is no status to read, so the expected status is 0 and the
        // unit is invalid.
        QTest::newRow("empty") << QByteArray() << int(Kind::Invalid) << 0x00 << false << false;
        // 19 bytes: three whole groups, one byte of a fourth and a closing byte. The unit is
        // Incomplete, but its status still reads.
        QTest::newRow("a group short") << frame(0x08).left(18) + bytes({ 0x08 }) << int(Kind::Incomplete) << 0x08
                                       << false << false;
        QTest::newRow("the closing byte alone") << bytes({ 0x08 }) << int(Kind::Incomplete) << 0x08 << false
                                                << false;
        // Without its closing byte a frame still holds one group per column.
        QTest::newRow("no closing byte") << groups(0x08) << int(Kind::Sample) << 0x08 << false << false;
    }

    void kinds()
    {
        QFETCH(QByteArray, unit);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, rangeChanged);
        QFETCH(bool, peak);
        // The expected unit length and group count come from the caller, not from the bytes.
        const StreamFrame read(unit, frameSize, numChan);
        QCOMPARE(int(read.kind()), kind);
        QCOMPARE(int(read.status()), status);
        QCOMPARE(read.rangeChanged(), rangeChanged);
        QCOMPARE(read.isPeak(), peak);
    }

    // sampleGroups() should give the 24 group bytes, without a leading stray 0x08 or the closing
    // byte. The rows tie sampleFieldType() to the status: 0x08 gives 0, 0x18 gives 1 and 0x38
    // gives 3.
    void sampleGroups_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("sample");
        QTest::addColumn<int>("fieldType");
        QTest::newRow("data") << frame(0x08) << groups(0x08) << 0;
        QTest::newRow("AC") << frame(0x18) << groups(0x18) << 1;
        QTest::newRow("field type 3") << frame(0x38) << groups(0x38) << 3;
        // 08 08 ...: the frame behind the stray acknowledgement.
        QTest::newRow("stray acknowledgement") << bytes({ 0x08 }) + frame(0x08) << groups(0x08) << 0;
        // A status of 0x08 whose next byte is 0x08 is no stray acknowledgement
        // unless the unit is a byte longer than a frame.
        QByteArray signedStatus = groups(0x08);
        // Sets the status group's sign bit, so the unit starts 08 08 yet is exactly frameSize long
        // and must keep its first byte.
        signedStatus[1] = 0x08;
        QTest::newRow("status group's sign bit") << signedStatus + bytes({ 0x08 }) << signedStatus << 0;
    }

    void sampleGroups()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, sample);
        QFETCH(int, fieldType);
        const StreamFrame read(unit, frameSize, numChan);
        QCOMPARE(read.kind(), StreamFrame::Kind::Sample);
        QCOMPARE(read.sampleGroups(), sample);
        QCOMPARE(read.sampleFieldType(), fieldType);
    }

    // sampleDecimals(n) gives one decimal count per group asked for. Groups past the unit's four
    // read as 0, as the first row's last two entries show.
    void decimals_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QList<quint32>>("decimals");
        QTest::newRow("status and channels") << groups(0x08, 3, 1) + bytes({ 0x08 }) << 6
                                             << QList<quint32>({ 3, 1, 1, 1, 0, 0 });
        // -2002 is stored with flag byte 0x09, yet only 1 is expected, so the sign bit must not
        // count as a decimal.
        QTest::newRow("sign bit is no decimal") << frame(0x08) << 4 << QList<quint32>({ 0, 1, 1, 1 });
        QTest::newRow("fewer groups asked") << groups(0x08, 2, 7) + bytes({ 0x08 }) << 2 << QList<quint32>({ 2, 7 });
    }

    void decimals()
    {
        QFETCH(QByteArray, unit);
        QFETCH(int, groups);
        QFETCH(QList<quint32>, decimals);
        QCOMPARE(StreamFrame(unit, frameSize, numChan).sampleDecimals(groups), decimals);
    }

    // readPeak() takes offsets indexed by group, with entry 0 belonging to the status group and
    // never applied. It returns one value per channel group that has an offset and lies within
    // maxGroups. Decimals include the status group. reset is expected when every channel reads
    // zero or no channel is read.
    void peaks_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QList<float>>("offsets");
        QTest::addColumn<int>("maxGroups");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<quint32>>("decimals");
        QTest::addColumn<bool>("reset");
        QTest::newRow("peak values") << frame(0x28) << noOffsets << 6 << QList<double>({ 100.1, -200.2, 300.3 })
                                     << QList<quint32>({ 0, 1, 1, 1 }) << false;
        // The offsets are subtracted: 100.1 - 0.5 and 300.3 - (-1.0). The 9.0 for the status group
        // has no effect.
        QTest::newRow("offsets subtracted") << frame(0x28) << QList<float>({ 9.0f, 0.5f, 0.0f, -1.0f, 0.0f, 0.0f })
                                            << 6 << QList<double>({ 100.1 - 0.5, -200.2, 300.3 + 1.0 })
                                            << QList<quint32>({ 0, 1, 1, 1 }) << false;
        // Every group carries zero counts at two decimals.
        const QByteArray zeros = group(0x28, 0, 0) + group(0, 0, 2) + group(0, 0, 2) + group(0, 0, 2) + bytes({ 8 });
        // The values still have their offsets subtracted, 0 - 0.5 = -0.5, while reset is reported
        // from the zero counts.
        QTest::newRow("the meter's reset: zeros, whatever the offsets")
            << zeros << QList<float>({ 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f }) << 6 << QList<double>({ -0.5, 0.0, 0.0 })
            << QList<quint32>({ 0, 2, 2, 2 }) << true;
        // Two offsets cover only the status group and the first channel, so only 100.1 comes back.
        QTest::newRow("only groups with an offset") << frame(0x28) << QList<float>({ 0.0f, 0.0f }) << 6
                                                    << QList<double>({ 100.1 }) << QList<quint32>({ 0, 1 }) << false;
        // maxGroups 1 leaves only the status group: no values, and the empty read counts as a
        // reset.
        QTest::newRow("no channel: a reset") << frame(0x28) << noOffsets << 1 << QList<double>()
                                             << QList<quint32>({ 0 }) << true;
    }

    void peaks()
    {
        QFETCH(QByteArray, unit);
        QFETCH(QList<float>, offsets);
        QFETCH(int, maxGroups);
        QFETCH(QList<double>, values);
        QFETCH(QList<quint32>, decimals);
        QFETCH(bool, reset);
        const StreamFrame read(unit, frameSize, numChan);
        QVERIFY(read.isPeak());
        // qMin keeps the group count within the unit's numChan groups.
        const StreamFrame::Peak peak = read.readPeak(offsets, qMin(maxGroups, numChan));
        QCOMPARE(peak.values.size(), values.size());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(peak.values[i], values[i]);
        QCOMPARE(peak.decimals, decimals);
        QCOMPARE(peak.reset, reset);
    }

    // SampleRecordDecoder reads a block as records of numCols groups. With timeColumn the first
    // group gives elapsedSeconds; otherwise it is passed over and elapsedSeconds stays 0. The
    // other groups become values with offsets[column] subtracted, and entry 0 is unused.
    void records_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<int>("numCols");
        QTest::addColumn<QList<float>>("offsets");
        QTest::addColumn<bool>("timeColumn");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<float>>("lastValues");
        QTest::addColumn<double>("lastSeconds");
        using Fault = SampleRecordDecoder::Fault;
        // Two records of four groups. The second starts with 25 counts at one decimal, so its time
        // is 2.5 s and its values are 1, 2 and 3.
        const QByteArray two = groups(0x00) + group(0, 25, 1) + group(0, 1, 0) + group(0, 2, 0) + group(0, 3, 0);
        QTest::newRow("a stream frame's groups") << groups(0x08) << 4 << noOffsets << false << int(Fault::None) << 1
                                                 << QList<float>({ 100.1f, -200.2f, 300.3f }) << 0.0;
        QTest::newRow("two records with a time column")
            << two << 4 << noOffsets << true << int(Fault::None) << 2 << QList<float>({ 1.0f, 2.0f, 3.0f }) << 2.5;
        // A trailing group that fills no whole record is ignored, and no fault is raised.
        QTest::newRow("a value left over") << two + group(0, 9, 0) << 4 << noOffsets << true << int(Fault::None) << 2
                                           << QList<float>({ 1.0f, 2.0f, 3.0f }) << 2.5;
        // The expected values are computed in float, so the decoder is held to single-precision
        // subtraction before the widening to double.
        QTest::newRow("offsets in single precision, entry 0 unused")
            << groups(0x08) << 4 << QList<float>({ 99.0f, 0.1f, 0.2f, -0.3f }) << false << int(Fault::None) << 1
            << QList<float>({ 100.1f - 0.1f, -200.2f - 0.2f, 300.3f + 0.3f }) << 0.0;
        // 25 bytes are no whole number of six-byte groups, so the block is refused and no record
        // is read.
        QTest::newRow("not whole values") << two.left(25) << 4 << noOffsets << true << int(Fault::NotWholeValues)
                                          << 0 << QList<float>() << 0.0;
        // Three offsets leave the fourth column without one, which gives NoOffset and no records.
        QTest::newRow("too few offsets") << two << 4 << QList<float>({ 0.0f, 0.0f, 0.0f }) << true
                                         << int(Fault::NoOffset) << 0 << QList<float>() << 0.0;
        QTest::newRow("no columns") << two << 0 << noOffsets << true << int(Fault::NoColumns) << 0 << QList<float>()
                                    << 0.0;
        // An empty block is no fault, just zero records.
        QTest::newRow("empty block") << QByteArray() << 4 << noOffsets << true << int(Fault::None) << 0
                                     << QList<float>() << 0.0;
    }

    void records()
    {
        QFETCH(QByteArray, block);
        QFETCH(int, numCols);
        QFETCH(QList<float>, offsets);
        QFETCH(bool, timeColumn);
        QFETCH(int, fault);
        QFETCH(int, count);
        QFETCH(QList<float>, lastValues);
        QFETCH(double, lastSeconds);
        // The column count is narrowed to quint8, the type the constructor takes.
        SampleRecordDecoder decoder(block, quint8(numCols), offsets, timeColumn);
        QCOMPARE(int(decoder.fault()), fault);
        QCOMPARE(decoder.recordCount(), count);
        // all() yields every record. After it, next() is expected to report nothing further.
        const QVector<SampleRecord> records = decoder.all();
        QCOMPARE(records.size(), count);
        if (count == 0)
            return;
        const SampleRecord& last = records.last();
        QCOMPARE(last.elapsedSeconds, lastSeconds);
        QCOMPARE(last.values.size(), lastValues.size());
        for (int i = 0; i < lastValues.size(); ++i)
            QCOMPARE(last.values[i], double(lastValues[i]));
        SampleRecord none;
        QVERIFY(!decoder.next(none));
    }

    // Seconds as the meter's group holds them: the decimal, not its nearest float.
    void elapsedSecondsAsTheMeterSendsThem()
    {
        // 1234567 counts at three decimals, followed by one value column.
        const QByteArray block = group(0, 1234567, 3) + group(0, 5, 0);
        SampleRecordDecoder decoder(block, 2, noOffsets, true);
        SampleRecord record;
        QVERIFY(decoder.next(record));
        // The time must equal the double nearest 1234.567.
        QCOMPARE(record.elapsedSeconds, 1234.567);
        // The float nearest 1234.567 widened to double differs, so a path through float would fail
        // here.
        QVERIFY(record.elapsedSeconds != double(float(1234.567)));
        QCOMPARE(record.values, QList<double>({ 5.0 }));
    }
};

TARNWICK_TEST_MAIN(StreamFrameTest)
#include "tst_streamframe.moc"
