/*
 * Checks how detection replies are split into a name and an address. A network reply is the
 * eight-digit tag, then a name field, then raw address bytes. A serial report is comma-separated
 * text. networkReply first requires startsWithTag to accept each built reply before
 * fromNetworkReply decodes it, and tagMismatch covers prefixes that startsWithTag must refuse.
 */
#include "protocol/DetectionReply.h"
#include "protocol/NetworkTag.h"
#include "support/TestMain.h"

namespace {
// Joins the tag, name field and address with nothing between them, so the name field's length
// decides where the address bytes start; the rows pass ten-byte name fields for that reason.
QByteArray replyOf(const QByteArray& nameField, const QByteArray& address)
{
    return NetworkTag::bytes() + nameField + address;
}
} // namespace

class DetectionReplyTest : public QObject
{
    Q_OBJECT
private slots:
    void tagIsEightDigits()
    {
        const QByteArray tag = NetworkTag::bytes();
        QCOMPARE(tag.size(), 8);
        for (char c : tag)
            QVERIFY(c >= '0' && c <= '9');
    }

    void networkReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        // The bytes 0xC0 0xA8 0x01 0x14, read as unsigned values, give 192.168.1.20.
        const QByteArray addr("\xC0\xA8\x01\x14", 4);
        QTest::newRow("terminated name") << replyOf(QByteArray("PW7\0\0\0\0\0\0\0", 10), addr)
                                         << "PW7" << "192.168.1.20";
        QTest::newRow("ten characters, no terminator") << replyOf("ABCDEFGHIJ", addr) << "ABCDEFGHIJ"
                                                       << "192.168.1.20";
        // Tag 8 + name 10 + address 4 makes 22 bytes; the eight extra bytes must not change the
        // decoded name or address.
        QTest::newRow("30 bytes read as 22") << replyOf("ABCDEFGHIJ", addr) + "XYZ45678" << "ABCDEFGHIJ"
                                             << "192.168.1.20";
        // Only two address bytes are sent, so the missing ones are expected as zero, giving
        // 10.1.0.0.
        QTest::newRow("two address bytes") << replyOf(QByteArray("A\0\0\0\0\0\0\0\0\0", 10), "\x0A\x01")
                                           << "A" << "10.1.0.0";
        QTest::newRow("no address") << replyOf("AB", QByteArray()) << "AB" << "0.0.0.0";
        // With nothing after the tag, the name is empty and the address falls back to 0.0.0.0.
        QTest::newRow("tag only") << NetworkTag::bytes() << "" << "0.0.0.0";
        // Bytes from 0x80 upward must come out as 128 to 255, not as negative numbers.
        QTest::newRow("high bytes") << replyOf(QByteArray(10, '\0'), "\xFF\xFE\x80\x00") << ""
                                    << "255.254.128.0";
    }

    void networkReply()
    {
        QFETCH(QByteArray, reply);
        QVERIFY(DetectionReply::startsWithTag(reply));
        const DetectionReply::Identity identity = DetectionReply::fromNetworkReply(reply);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(identity.name, name);
        QCOMPARE(identity.address, address);
    }

    void tagMismatch()
    {
        QVERIFY(!DetectionReply::startsWithTag(QByteArray("1234567")));
        QVERIFY(!DetectionReply::startsWithTag(QByteArray()));
        QByteArray other = NetworkTag::bytes();
        // Only the last digit changes, so the prefix is still eight digits but is not the tag;
        // startsWithTag must compare the bytes, not just the length or the digit format.
        other[7] = other[7] == '0' ? '1' : '0';
        QVERIFY(!DetectionReply::startsWithTag(other + "PW7"));
    }

    void serialReport_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("model and port") << QByteArray("KTR,/dev/ttyUSB0") << "KTR" << "/dev/ttyUSB0";
        // Without a comma the whole text is the name and the address is empty.
        QTest::newRow("no comma") << QByteArray("KTR") << "KTR" << "";
        QTest::newRow("long name cut to 10") << QByteArray("ABCDEFGHIJKLMNO,COM4") << "ABCDEFGHIJ" << "COM4";
        // A zero byte ends the report, so nothing after it is read, not even its comma.
        QTest::newRow("ends at zero byte") << QByteArray("KTR,COM4\0junk,more", 18) << "KTR" << "COM4";
        QTest::newRow("empty") << QByteArray() << "" << "";
        QTest::newRow("third part dropped") << QByteArray("KTR,COM4,extra") << "KTR" << "COM4";
    }

    void serialReport()
    {
        QFETCH(QByteArray, report);
        const DetectionReply::Identity identity = DetectionReply::fromSerialReport(report);
        QFETCH(QString, name);
        QFETCH(QString, address);
        QCOMPARE(identity.name, name);
        QCOMPARE(identity.address, address);
    }
};

TARNWICK_TEST_MAIN(DetectionReplyTest)
#include "tst_detectionreply.moc"
