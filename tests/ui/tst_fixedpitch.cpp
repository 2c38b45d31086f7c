#include "support/TestMain.h"
#include "ui/DataTable.h"
#include "ui/NumDisplay.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextEdit>

// The padded values and the table's columns line up only in a fixed-pitch
// font: the forms name "Lucida Console", which Debian answers through the
// application's font stand-ins.
class FixedPitchTest : public QObject
{
    Q_OBJECT
private:
    static void checkFixedPitch(QWidget* widget)
    {
        QVERIFY(widget);
        const QFontInfo info(widget->font());
        QVERIFY2(info.fixedPitch(), qPrintable(widget->objectName() + QStringLiteral(": ") + info.family()));
        // What alignment needs: digits, blanks, signs and dashes all as wide.
        const QFontMetrics metrics(widget->font());
        const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
        for (const QChar c : QStringLiteral(" -+.1"))
            QCOMPARE(metrics.horizontalAdvance(c), digit);
    }

private slots:
    void valueFields_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "signLabel", "dataText", "unitsLabel", "peakLabel", "peakSignLabel", "peakDataText" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void valueFields()
    {
        QFETCH(QString, name);
        NumDisplay display(0);
        checkFixedPitch(display.findChild<QTextEdit*>(name));
    }

    void dataTableTextArea()
    {
        DataTable table;
        checkFixedPitch(table.findChild<QPlainTextEdit*>(QStringLiteral("dataTextBox")));
    }
};

TARNWICK_TEST_MAIN(FixedPitchTest)
#include "tst_fixedpitch.moc"
