/*
 * Checks the two directory-entry decoders of LegacyProtocol. parseBinaryDirEntry reads fields
 * packed into bytes 5 to 15 of a 16-byte entry, and returns false for a short entry or an invalid
 * page. parseTextDirEntry splits "name,size" text. Each test fills a fresh DataSetEntry and
 * compares its fields, while TraceRecorder captures the error traces the decoders write.
 */
#include "protocol/DataSetEntry.h"
#include "protocol/LegacyProtocol.h"
#include "support/TestMain.h"
#include "support/TraceRecorder.h"
#include "support/WireBytes.h"

#include <QtTest>

namespace {
// A binary entry: bytes 0 to 4 as given (the decoder does not read them),
// then bytes 5 to 15.
QByteArray binaryEntry(std::initializer_list<int> tail, QByteArray head = QByteArray(5, '\x5A'))
{
    // head defaults to five 0x5A bytes; callers may pass other bytes to show that bytes 0 to 4 do
    // not affect the result.
    return head + bytes(tail);
}

// Set 8191, AC, ADC index 7, page 32767, 256 records, header word 0x1234.
QByteArray exampleEntry()
{
    // Eleven tail bytes fill bytes 5 to 15, so the whole entry is exactly 16 bytes.
    return binaryEntry({ 0x07, 0xFF, 0xDE, 0x00, 0x07, 0xFF, 0xF0, 0x01, 0x00, 0x12, 0x34 });
}
} // namespace

class DirEntriesTest : public QObject
{
    Q_OBJECT
private slots:
    void binaryEntryDecodesEveryField()
    {
        DataSetEntry entry;
        QVERIFY(LegacyProtocol::parseBinaryDirEntry(entry, exampleEntry()));
        QCOMPARE(entry.memType, qint32(LegacyProtocol::HEADER_BINARY));
        QCOMPARE(entry.setNumber, qint16(8191));
        QCOMPARE(int(entry.fieldType), 1);
        QCOMPARE(int(entry.adcIndex), 7);
        QCOMPARE(entry.page, qint16(32767));
        QCOMPARE(entry.size, qint64(256));
        QCOMPARE(quint16(entry.headerWord), quint16(0x1234));
        // What the decoder does not own stays as the caller made it.
        QVERIFY(entry.name.isNull());
        QVERIFY(!entry.timestamp.isValid());
        // A value-initialised array has all six floats at zero, so any write to minRanges would
        // show here.
        QCOMPARE(entry.minRanges, (std::array<float, 6> {}));
    }

    void binaryEntryBitFields_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("setNumber");
        QTest::addColumn<int>("fieldType");
        QTest::addColumn<int>("adcIndex");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("size");
        // Bits the decoder does not read (byte 5 bits 3-7, byte 7 bit 0, byte 8,
        // byte 9 bits 4-7) change nothing.
        QTest::newRow("unread bits set") << bytes({ 0xF8, 0x00, 0x01, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x00, 0, 0 })
                                         << 0 << 0 << 0 << 0 << qint64(0);
        // 1048575 is 2^20 - 1, the largest size this row expects an entry to carry.
        QTest::newRow("PH, largest size") << bytes({ 0x00, 0x01, 0x22, 0x00, 0x00, 0x00, 0x1F, 0xFF, 0xFF, 0, 0 })
                                          << 4 << 2 << 1 << 1 << qint64(1048575);
        QTest::newRow("set bits 12-10") << bytes({ 0x04, 0x00, 0x40, 0x00, 0x01, 0x23, 0x40, 0x00, 0x00, 0, 0 })
                                        << 4097 << 0 << 0 << 0x1234 << qint64(0);
    }

    void binaryEntryBitFields()
    {
        QFETCH(QByteArray, tail);
        DataSetEntry entry;
        // The five leading 0xFF bytes fill the bytes the decoder skips; if they were read, a
        // decoded field would change.
        QVERIFY(LegacyProtocol::parseBinaryDirEntry(entry, binaryEntry({}, QByteArray(5, '\xFF')) + tail));
        QTEST(int(entry.setNumber), "setNumber");
        QTEST(int(entry.fieldType), "fieldType");
        QTEST(int(entry.adcIndex), "adcIndex");
        QTEST(int(entry.page), "page");
        QTEST(entry.size, "size");
    }

    void invalidPageIsDroppedAndPrintsNegative()
    {
        QByteArray invalid = exampleEntry();
        // Raising byte 9 to 0x0F makes the decoded page -1 as a signed 16-bit value, which the
        // decoder rejects.
        invalid[9] = char(0x0F);
        TraceRecorder trace;
        DataSetEntry entry;
        QVERIFY(!LegacyProtocol::parseBinaryDirEntry(entry, invalid));
        // The rejected entry still has its page stored, so both the field and the trace show -1,
        // not the example's 32767.
        QCOMPARE(entry.page, qint16(-1));
        QVERIFY(trace.contains(
            QStringLiteral("ERROR/ADD_DIR: Data Set Number = 8191, page number = -1, size = 256")));
    }

    void incompleteBinaryEntryLeavesTheRecord_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("12 bytes") << 12;
        QTest::newRow("15 bytes") << 15;
        QTest::newRow("empty") << 0;
    }

    void incompleteBinaryEntryLeavesTheRecord()
    {
        QFETCH(int, length);
        TraceRecorder trace;
        DataSetEntry entry;
        entry.setNumber = 77;
        entry.memType = 5;
        // Every length below 16 must fail before any field is written, so the values set above
        // stay as they were.
        QVERIFY(!LegacyProtocol::parseBinaryDirEntry(entry, exampleEntry().left(length)));
        QCOMPARE(entry.setNumber, qint16(77));
        QCOMPARE(entry.memType, 5);
        QVERIFY(trace.contains(QStringLiteral("ERROR/DOWNLOAD: Incomplete header")));
    }

    void textEntry_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("name and size") << QByteArray("DATA01.CSV,2048") << "DATA01.CSV" << qint64(2048);
        // A carriage return after the digits ends the number without making the size invalid.
        QTest::newRow("line end after the digits") << QByteArray("x.csv,2048\r") << "x.csv" << qint64(2048);
        QTest::newRow("blank and zero after the digits")
            << QByteArray("x.csv,2048 \0\0", 13) << "x.csv" << qint64(2048);
        // An empty, missing or non-numeric size gives 0, but the call still returns true and keeps
        // the name.
        QTest::newRow("empty size") << QByteArray("b.csv,") << "b.csv" << qint64(0);
        QTest::newRow("no comma") << QByteArray("NOSIZE.CSV") << "NOSIZE.CSV" << qint64(0);
        QTest::newRow("size not a number") << QByteArray("b.csv,abc") << "b.csv" << qint64(0);
        // Only the first two comma-separated parts are used: the name "a" and the size 12, while
        // "34" is dropped.
        QTest::newRow("split at every comma") << QByteArray("a,12,34") << "a" << qint64(12);
        // A digit string too long for 64 bits saturates to maxDirEntrySize instead of wrapping.
        QTest::newRow("long digits saturate")
            << QByteArray("big.csv,99999999999999999999999999") << "big.csv" << LegacyProtocol::maxDirEntrySize;
        QTest::newRow("just above the cap")
            << QByteArray("big.csv,1099511627777") << "big.csv" << LegacyProtocol::maxDirEntrySize;
        // 2^40 = 1099511627776 is kept as it is; one more is clamped by the row above.
        QTest::newRow("at the cap") << QByteArray("big.csv,1099511627776") << "big.csv" << (qint64(1) << 40);
        // A zero byte ends the name, so "junk" is left out, yet the size after the comma is still
        // read as 10.
        QTest::newRow("name ends at 0x00") << QByteArray("LOG.TSV\0junk,10", 15) << "LOG.TSV" << qint64(10);
    }

    void textEntry()
    {
        QFETCH(QByteArray, wire);
        DataSetEntry entry;
        QVERIFY(LegacyProtocol::parseTextDirEntry(entry, wire));
        QTEST(entry.name, "name");
        QTEST(entry.size, "size");
        // A text entry sets memType to HEADER_ASCII and leaves every binary-only field at zero or
        // noFieldType.
        QCOMPARE(entry.memType, qint32(LegacyProtocol::HEADER_ASCII));
        QCOMPARE(entry.fieldType, DataSetEntry::noFieldType);
        QCOMPARE(entry.setNumber, qint16(0));
        QCOMPARE(entry.page, qint16(0));
        QCOMPARE(entry.headerWord, qint16(0));
        QCOMPARE(int(entry.adcIndex), 0);
    }

    // An SD name is listed and sent back as the bytes the card gave, whatever
    // they are; paths are made from it only by the path-safety helper.
    void textEntryNameKeepsTheExactBytes()
    {
        // Fourteen bytes including high bytes, a path separator and a control byte; the name must
        // keep all of them.
        const QByteArray name("\xE9t\xE9 ../x\x01\xFF.csv", 14);
        DataSetEntry entry;
        QVERIFY(LegacyProtocol::parseTextDirEntry(entry, name + ",5"));
        QCOMPARE(entry.name.size(), name.size());
        // Each byte maps to one character with the same code, so toLatin1 returns the exact input
        // bytes.
        QCOMPARE(entry.name.toLatin1(), name);
        QCOMPARE(entry.name.at(0), QChar(0xE9));
    }
};

TARNWICK_TEST_MAIN(DirEntriesTest)
#include "tst_direntries.moc"
